#pragma once
// The screen the map screens open when the embedded web view's runtime is missing (route
// "/nowebview2"): it says so and offers two links that open the browser. Also the check itself.
// Thread: UI thread.

#include "base_page.h"

#include <QUrl>

class QLabel;

namespace vorlink {

// True when the web engine's helper process can be found and is executable.
// $QTWEBENGINEPROCESS_PATH names it when set; otherwise it is looked for where Qt installs it.
bool webViewRuntimeInstalled();

class NoWebView2Page : public BasePageWidgetState {
    Q_OBJECT
public:
    explicit NoWebView2Page(QWidget *parent = nullptr);

    // The two addresses the links open (from the deployment settings).
    static QUrl downloadUrl();
    static QUrl vendorUrl();

    QLabel *downloadLink() const { return m_download; }
    QLabel *vendorLink() const { return m_vendor; }

protected:
    void build() override;

private:
    QWidget *m_body;
    QLabel *m_text;
    QLabel *m_download;
    QLabel *m_or;
    QLabel *m_vendor;
};

} // namespace vorlink
