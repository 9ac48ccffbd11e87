#pragma once
// WGS-84 to GCJ-02 for points in mainland China. Terminals report WGS-84; the maps of mainland
// China expect GCJ-02, so the GPS screens pass every fix through wgs84ToGcj02 before drawing it.
// Points outside the region tables are returned unchanged. Pure functions, any thread.

#include <array>

namespace vorlink {

// An axis-aligned box in degrees, from two corner points (longitude, latitude) in any order.
struct Rectangle {
    double west;
    double north;
    double east;
    double south;

    constexpr Rectangle(double lng1, double lat1, double lng2, double lat2)
        : west(lng1 < lng2 ? lng1 : lng2), north(lat1 > lat2 ? lat1 : lat2), east(lng1 > lng2 ? lng1 : lng2),
          south(lat1 < lat2 ? lat1 : lat2)
    {
    }
    // Bounds inclusive; a coordinate that is not a number is contained in no rectangle.
    constexpr bool contains(double lng, double lat) const
    {
        return west <= lng && lng <= east && south <= lat && lat <= north;
    }
};

class CoordinateTransformUtil {
public:
    // [lng, lat] in GCJ-02, or the input unchanged outside mainland China. Longitude first.
    static std::array<double, 2> wgs84ToGcj02(double lng, double lat);
    static bool isInChina(double lng, double lat);
    // [lng + dLng, lat + dLat], the offset applied whatever the point.
    static std::array<double, 2> transform(double lng, double lat);
    static double transformLat(double x, double y);
    static double transformLng(double x, double y);
};

} // namespace vorlink
