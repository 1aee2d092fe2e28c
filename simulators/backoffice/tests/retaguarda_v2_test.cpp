// Requests to the v2 API go to the port of the PortaV2 setting whatever
// Porta says; the station's file names it, and without the key the client
// takes the back office's fixed v2 port, 8091. The simulator serves the v2
// API on a port the system gives, so no case here binds 8091.
#include <tuple>

#include "platform/strutils.h"
#include "simulators/backoffice/tests/simfixture.h"

namespace pdv {
namespace {

class RetaguardaV2 : public testing::SimFixture {
protected:
    void SetUp() override { StartSimulator(0); }
};

TEST_F(RetaguardaV2, ApiTwoGoesToThePortOfItsSetting) {
    EXPECT_EQ(TRetaguarda().PortaV2, 8091) << "the back office's fixed v2 port when no setting names another";
    ASSERT_NE(sim->V2Port(), sim->Port());
    ASSERT_EQ(r.PortaV2, sim->V2Port());
    ASSERT_EQ(Login(), Status::Ok());  // a session of the station's own: its token is taken on every port
    struct Case {
        const char* name;
        int tipo;
        const char* method;
        const char* path;
    };
    const Case cases[] = {
        {"GET", 0, "GET", "/v2/Vouchers?Filtro=AB"},
        {"POST", 2, "POST", "/v2/pixcharges"},
        {"PUT", 3, "PUT", "/v2/vouchers/ab"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> resposta;
        // Only what was sent is checked here, not the answer.
        if (c.tipo == 0)
            std::ignore = r.WS_Get("/v2/Vouchers?Filtro=AB", resposta, r.Token, nullptr, 2);
        else
            std::ignore =
                r.WS_Post(c.tipo == 2 ? "/v2/PixCharges" : "/v2/Vouchers/AB", "{\"a\":1}", resposta, r.Token, c.tipo);
        const sim::SimRequest rq = LastRequest();
        EXPECT_EQ(rq.port, sim->V2Port()) << c.name;
        EXPECT_EQ(rq.method, c.method) << c.name;
        EXPECT_EQ(rq.path, c.path) << c.name;
        EXPECT_EQ(rq.user, "7") << c.name;
        EXPECT_EQ(rq.password, LowerCase(r.Token)) << c.name;
    }
    std::vector<std::string> resposta;
    EXPECT_EQ(r.WS_Get("/ping/", resposta, r.Token, nullptr, 1), Status::Ok());
    EXPECT_EQ(LastRequest().port, sim->Port()) << "the classic API stays on Porta";
}

}  // namespace
}  // namespace pdv
