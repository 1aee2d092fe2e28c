#pragma once

// An image store on 127.0.0.1 that serves what the test puts in it and
// remembers every path asked for; a path under "/redireciona/" answers a
// redirect to "/default/tela1.png" with a picture in its body.
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/loopback.h"

namespace pdv::testing {

class LojaImagens {
public:
    explicit LojaImagens(std::string corpoRedirecao) : corpoRedirecao_(std::move(corpoRedirecao)) {
        srv_->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> l(m_);
            pedidos_.push_back(req.path);
            if (req.path.rfind("/redireciona/", 0) == 0) {
                res.status = 302;
                res.set_header("Location", "/default/tela1.png");
                res.set_content(corpoRedirecao_, "image/png");
                return;
            }
            const auto it = arquivos_.find(req.path);
            if (it == arquivos_.end()) {
                res.status = 404;
                return;
            }
            res.set_content(it->second, "image/png");
        });
        EXPECT_TRUE(srv_.Start());
    }
    void Poe(const std::string& caminho, std::string corpo) {
        std::lock_guard<std::mutex> l(m_);
        arquivos_[caminho] = std::move(corpo);
    }
    std::vector<std::string> Pedidos() {
        std::lock_guard<std::mutex> l(m_);
        return pedidos_;
    }
    std::string Base() const { return srv_.Url("http", ""); }

private:
    const std::string corpoRedirecao_;
    std::map<std::string, std::string> arquivos_;
    std::vector<std::string> pedidos_;
    std::mutex m_;
    LoopbackServer srv_;  // last: stopped before what its handler uses goes
};

}  // namespace pdv::testing
