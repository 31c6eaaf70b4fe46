// The accuracy steps that GeoClue and the desktop's portal both offer, each under numbers of
// its own.
#pragma once

namespace platform {

enum class AccuracyStep { country, city, neighborhood, street, exact };

// The coarsest step that is still as fine as `metres`, by GeoClue's own figures for each step:
// exact 50 m, street 1 km, neighbourhood about 3 km, city 15 km.
inline AccuracyStep accuracyStep(double metres) {
  if (metres <= 50) return AccuracyStep::exact;
  if (metres <= 1000) return AccuracyStep::street;
  if (metres <= 3000) return AccuracyStep::neighborhood;
  if (metres <= 15000) return AccuracyStep::city;
  return AccuracyStep::country;
}

}  // namespace platform
