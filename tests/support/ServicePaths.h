// The paths of the service's two endpoints, as tests look for them in promo-sim's log.
#pragma once

namespace luckycode::testing {

inline constexpr char kExchangePath[] = "/cf/a20140424cfplive/exchange.php";
inline constexpr char kDrawPath[] = "/ams/ame/ame.php";

}  // namespace luckycode::testing
