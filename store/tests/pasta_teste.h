#pragma once
// A temporary folder holding the two database files of a data module.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/log.h"
#include "store/tdtmpdv.h"

namespace pdv::teste {

class PastaTeste : public ::testing::Test {
protected:
    void SetUp() override {
        std::string modelo = (std::filesystem::temp_directory_path() / "store-XXXXXX").string();
        ASSERT_NE(::mkdtemp(modelo.data()), nullptr);
        pasta = modelo + "/";
        dm.DefineArquivos(pasta);
        SetLogSink([this](std::string_view l) { log += std::string(l) + "\n"; });
    }
    void TearDown() override {
        SetLogSink({});
        dm.conSQLite.Close();
        dm.cnxDados.Close();
        std::filesystem::remove_all(pasta);
    }
    static std::string Conteudo(const std::string& arquivo) {
        std::ifstream in(arquivo, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string pasta;
    std::string log;
    TdtmPdv dm;
};

}  // namespace pdv::teste
