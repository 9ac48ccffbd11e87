/*
 * Decides whether a longitude/latitude point lies in a fixed set of rectangles, and if so shifts
 * it by a computed offset. isInChina accepts a point that lies in a REGION rectangle and in no
 * rectangle of either exclude table. transform derives a latitude offset and a longitude offset
 * from polynomial and sine terms of the point's distance from (105, 35), then turns them into
 * degrees with ellipsoid radii built from kA and kEe.
 */
#include "coordinate_transform.h"

#include <cmath>

namespace vorlink {

namespace {

constexpr double kA = 6378245.0;
constexpr double kEe = 0.00669342162296594323;
// This equals kA * (1 - kEe): 6378245 * (1 - 0.0066934216...) = 6335552.717.
constexpr double kAOneMinusEe = 6335552.717000426;
constexpr double kPi = 3.141592653589793;

// Built at compile time: the tables exist once and are read-only.
constexpr Rectangle REGION[] = {
    {79.4462, 49.2204, 96.33, 42.8899},
    {109.6872, 54.1415, 135.0002, 39.3742},
    {73.1246, 42.8899, 124.143255, 29.5297},
    {82.9684, 29.5297, 97.0352, 26.7186},
    {97.0253, 29.5297, 124.367395, 20.414096},
    {107.975793, 20.414096, 111.744104, 17.871542},
};

constexpr Rectangle EXCLUDE[] = {
    {119.921265, 25.398623, 122.497559, 21.785006},
    {101.8652, 22.284, 106.665, 20.0988},
    {106.4525, 21.5422, 108.051, 20.4878},
    {109.0323, 55.8175, 119.127, 50.3257},
    {127.4568, 55.8175, 137.0227, 49.5574},
    {131.2662, 44.8922, 137.0227, 42.5692},
    {73.1246, 35.398637, 77.948114, 29.5297},
};

constexpr Rectangle EXCLUDE_REGION_2[] = {
    {113.845, 22.428903, 114.505238, 22.138258},
    {113.97, 22.507833, 114.45, 22.428903},
};

// The array size is deduced, so a table can gain rows without a separate count.
template<std::size_t N>
bool anyContains(const Rectangle (&table)[N], double lng, double lat)
{
    for (const Rectangle &r : table) {
        if (r.contains(lng, lat))
            return true;
    }
    return false;
}

} // namespace

// Each test can reject the point on its own, so the order of the three checks does not change the
// result.
bool CoordinateTransformUtil::isInChina(double lng, double lat)
{
    if (!anyContains(REGION, lng, lat))
        return false;
    if (anyContains(EXCLUDE, lng, lat))
        return false;
    if (anyContains(EXCLUDE_REGION_2, lng, lat))
        return false;
    return true;
}

// Points outside the accepted area come back unchanged; both input and result are ordered {lng,
// lat}.
std::array<double, 2> CoordinateTransformUtil::wgs84ToGcj02(double lng, double lat)
{
    if (isInChina(lng, lat))
        return transform(lng, lat);
    return {lng, lat};
}

std::array<double, 2> CoordinateTransformUtil::transform(double lng, double lat)
{
    const double x = lng - 105.0;
    const double y = lat - 35.0;
    double dLat = transformLat(x, y);
    double dLng = transformLng(x, y);
    const double radLat = lat / 180.0 * kPi;
    const double s = std::sin(radLat);
    const double magic = 1 - kEe * s * s;
    const double sqrtMagic = std::sqrt(magic);
    // The longitude offset is divided by the parallel's radius (kA / sqrtMagic * cos(lat)) and the
    // latitude offset by the meridian's radius (kAOneMinusEe / magic^1.5). Both results are scaled
    // by 180 / pi to give degrees.
    dLng = dLng * 180.0 / (kA / sqrtMagic * std::cos(radLat) * kPi);
    dLat = dLat * 180.0 / (kAOneMinusEe / (magic * sqrtMagic) * kPi);
    return {lng + dLng, lat + dLat};
}

double CoordinateTransformUtil::transformLat(double x, double y)
{
    // The absolute value keeps sqrt defined for points west of 105, where x is negative.
    double ret = -100.0 + 2.0 * x + 3.0 * y + 0.2 * y * y + 0.1 * x * y + 0.2 * std::sqrt(std::fabs(x));
    ret += (20.0 * std::sin(6.0 * x * kPi) + 20.0 * std::sin(2.0 * x * kPi)) * 2.0 / 3.0;
    ret += (20.0 * std::sin(y * kPi) + 40.0 * std::sin(y * kPi / 3.0)) * 2.0 / 3.0;
    ret += (160.0 * std::sin(y * kPi / 12.0) + 320.0 * std::sin(y * kPi / 30.0)) * 2.0 / 3.0;
    return ret;
}

double CoordinateTransformUtil::transformLng(double x, double y)
{
    // Same shape as transformLat, but with its own coefficients and with the second sine group
    // driven by x instead of y.
    double ret = 300.0 + x + 2.0 * y + 0.1 * x * x + 0.1 * x * y + 0.1 * std::sqrt(std::fabs(x));
    ret += (20.0 * std::sin(6.0 * x * kPi) + 20.0 * std::sin(2.0 * x * kPi)) * 2.0 / 3.0;
    ret += (20.0 * std::sin(x * kPi) + 40.0 * std::sin(x * kPi / 3.0)) * 2.0 / 3.0;
    ret += (150.0 * std::sin(x * kPi / 12.0) + 300.0 * std::sin(x * kPi / 30.0)) * 2.0 / 3.0;
    return ret;
}

} // namespace vorlink
