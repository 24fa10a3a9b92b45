#pragma once

// Millimetres per unit of each kind of length in the page records (OfdPage, OfdObject), as the
// page layout turns them into positions.
namespace OfdUnits {

constexpr double kLayout = 0.2;    // page and image sizes
constexpr double kMargin = 0.2058; // margins
constexpr double kSpacing = 0.22;  // line spacing

// An image sits this many millimetres above the foot of its line.
constexpr double kImageLift = 1.0;

} // namespace OfdUnits
