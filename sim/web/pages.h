#pragma once
// The web pages of the simulated service's web origin: the two map pages "/gmap.html" and
// "/amap.html" (one self-contained page, drawn on a canvas, with the six map functions the
// console calls), the privacy page "/pp_vorlink.html", the data-card renewal page and an index.
// Thread: any.

#include "web_api.h"

namespace vorlink::sim {

struct PageSettings {
    // Optional map tile address with {z}, {x} and {y}; empty: a plain background with a grid.
    QString mapTiles;
};

class SimPages
{
public:
    explicit SimPages(PageSettings settings) : m_settings(std::move(settings)) {}
    HttpReply handle(const HttpRequestData &request) const;

private:
    PageSettings m_settings;
};

} // namespace vorlink::sim
