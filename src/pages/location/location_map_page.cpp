#include "location_map_page.h"

#include "delay_run.h"
#include "navigator.h"

#include <QTimer>

namespace vorlink {

LocationMapPage::LocationMapPage(const Services &services, QWidget *parent)
    : BasePageWidgetState(parent)
    , m_map(new WebViewMap(services.account, this))
{
    m_element = m_map->getMapWdiget([this] { redraw(); });
    m_element->setParent(this);
    // The check and the view come after the screen's first frame: a window with a web view in
    // it takes much longer to show.
    QTimer::singleShot(0, this, [this] { startMap(); });
}

LocationMapPage::~LocationMapPage()
{
    m_map->dispose();
}

QCoro::Task<void> LocationMapPage::startMap()
{
    QPointer<LocationMapPage> self(this);
    setOnBeforeBack([self]() -> QCoro::Task<void> {
        if (self) {
            self->m_map->hide();
            self->redraw();
        }
        co_return;
    });
    QCoro::Task<bool> init = m_map->initMap();
    const bool available = co_await std::move(init);
    if (!self)
        co_return;
    m_started = true;
    if (available) {
        redraw();
        co_return;
    }
    delayRun(this, [this] {
        if (Navigator *nav = Navigator::current())
            nav->push(QStringLiteral("/nowebview2"));
    });
}

void LocationMapPage::buildMap()
{
    m_map->getMapWdiget([this] { redraw(); });
}

} // namespace vorlink
