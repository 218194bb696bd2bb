// Primaries on the edge of the real colours: the golden set of a display
// whose primaries lie on x + y = 1 (BT.2020's red), named or given as
// numbers, for every transfer and white; and the luminances three
// primaries take to make a white.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "colour/kro_primaries.h"
#include "kro_tool_run.h"
#include "test_data.h"

namespace {

TEST(KroPrimaries, LuminancesOfTheWhiteAddUpToIt) {
    const KroXyStruct bt2020[3] = {{0.708, 0.292}, {0.170, 0.797}, {0.131, 0.046}};
    const KroXyStruct d65 = {0.3127, 0.3290};
    double luminance[3] = {0.0, 0.0, 0.0};
    KROPrimaryLuminances(bt2020, d65, 1.0, luminance);
    EXPECT_NEAR(luminance[0], 0.2627, 5e-5);
    EXPECT_NEAR(luminance[1], 0.6780, 5e-5);
    EXPECT_NEAR(luminance[2], 0.0593, 5e-5);
    // Red on x + y = 1: no Z, whatever the rounding of 1 - x - y.
    const KroTripleStruct red = KROXyToXyz(bt2020[0], 1.0);
    EXPECT_GE(red.c2, 0.0);
    EXPECT_LT(red.c2, 1e-15);
}

#if defined(KRO_TOOL_COMMAND)
class KroPrimariesTool : public KroToolTest {
protected:
    KroPrimariesTool() : KroToolTest("kro_primaries") {}
};

TEST_F(KroPrimariesTool, EdgePrimariesGiveAGoldenSetForEveryTransferAndWhite) {
    const std::vector<std::string> primaries = {"bt2020", "p3", "0.708,0.292,0.170,0.797,0.131,0.046",
                                                "0.680,0.320,0.265,0.690,0.150,0.060"};
    const std::vector<std::string> transfers = {"srgb", "2.2", "2.4", "gamma:2.6", "bt1886",
                                                "lstar"};
    const std::vector<std::string> whites = {"d65", "0.299,0.315", "0.3457,0.3585"};
    for (const std::string& p : primaries) {
        for (const std::string& t : transfers) {
            for (const std::string& w : whites) {
                std::string out;
                std::string err;
                const std::string file = File("g.csv");
                EXPECT_EQ(Kro("golden --primaries " + p + " --transfer " + t + " --white " + w +
                                  " --out " + file,
                              &out, &err),
                          0)
                    << p << " " << t << " " << w << ": " << err;
                EXPECT_EQ(KROTestReadXyyFile(file).size(), 4913u) << p << " " << t << " " << w;
            }
        }
    }
}
#endif

}  // namespace
