/*
 * Gives a test a data module working in a folder of its own, and gathers the log lines in a string
 * that the test can search.
 */
#pragma once
// A temporary folder holding the two database files of a data module.
#include <gtest/gtest.h>

#include <string>

#include "platform/log.h"
#include "store/tdtmpdv.h"
#include "testsupport/tempfolder.h"

namespace pdv::teste {

class PastaTeste : public ::testing::Test {
protected:
    void SetUp() override {
        dm.DefineArquivos(pasta);
        SetLogSink([this](std::string_view l) { log += std::string(l) + "\n"; });
    }
    void TearDown() override {
        // The sink captures this, so it must be removed before the fixture is destroyed.
        SetLogSink({});
        dm.conSQLite.Close();
        dm.cnxDados.Close();
    }
    static std::string Conteudo(const std::string& arquivo) { return pdv::testing::FileContents(arquivo); }

    // Declared before dm, so it is destroyed after it.
    pdv::testing::TempFolder temporaria{"store"};
    const std::string pasta = temporaria.Path();
    std::string log;
    TdtmPdv dm;
};

}  // namespace pdv::teste
