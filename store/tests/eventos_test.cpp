// NF-e events, mobile top-ups, item reasons and the lists that upload them.
#include <gtest/gtest.h>

#include "platform/strutils.h"
#include "store/teventosefaz.h"
#include "store/tests/esquema_caixa.h"
#include "store/tsqlevento.h"
#include "store/tsqlmotivositem.h"
#include "store/tsqlpedido.h"
#include "store/tsqlrecarga.h"

namespace pdv::teste {
namespace {

// The sale number (characters 26 to 34) is 11 and 12.
const char kChave11[] = "35240312345678000190650120000000111000000015";
const char kChave12[] = "35240312345678000190650120000000121000000012";
// Sale number 999, which no test here inserts, so an event with this key has no sale to join.
const char kChaveSemVenda[] = "35240312345678000190650120000009991000000019";

// Builds ready-made events and top-ups, so that each test states only the fields it is about. The
// tests write them through dm, read the rows back with SQL or through the upload lists, and
// compare the JSON that would be sent.
class Eventos : public CaixaTeste {
protected:
    TEventoSefaz Cancelamento(const char* chave, const char* protocolo, DateTime quando) {
        TEventoSefaz e;
        e.chNFe = chave;
        e.nProt = protocolo;
        e.tpEvento = "110111";
        e.dhRegEvento = quando;
        e.nSeqEvento = 1;
        e.verAplic = "SP_NFCE_PL_009_V400";
        e.cOrgao = 35;
        e.cStat = 135;
        return e;
    }
    // The table's key is opening, date and id. Two records from here with the same id therefore
    // share a row, and a test that wants another day changes data_recarga itself.
    TSQLRecarga Recarga(std::int64_t id, bool confirmada) {
        TSQLRecarga r;
        r.id_abertura_fk = "{A}";
        r.data_recarga = "2024-03-05";
        r.id_recarga = id;
        r.id_usuario_fk = 7;
        r.nome_operadora = "Operadora D'Oeste";
        r.numero_telefone = 11987654321;
        r.valor_recarga = Money::FromInt(15);
        r.mod_sitef = "150";
        r.comprov_cliente = "VIA CLIENTE";
        r.comprov_estab = "VIA LOJA";
        r.trans_ok = confirmada;
        return r;
    }
    const DateTime quando_ = *DateTime::Encode(2024, 3, 5, 14, 6, 0);
};

TEST_F(Eventos, GravaEventoSubstituiOMesmoEvento) {
    // The arguments after the event land in justif, tpamb, id_autoriz and valor_inut, as the row
    // read back below shows: 1001, 2, 9 and 0.
    ASSERT_EQ(dm.GravaEvento(Cancelamento(kChave11, "135240000012345", quando_), 1001, 2, 9, Money()), Status::Ok());
    const std::string linha =
        "SELECT chave_acesso_fk || '|' || num_protocolo || '|' || tp_evento_fk || '|' || datahora_registro || '|' || "
        "nseq_evento || '|' || ver_aplic || '|' || corgao_fk || '|' || cstat_fk || '|' || justif || '|' || enviado "
        "|| '|' || tpamb || '|' || id_autoriz || '|' || valor_inut FROM pdv_cupom_evento";
    EXPECT_EQ(Texto(linha),
              std::string(kChave11) +
                  "|135240000012345|110111|2024-03-05 14:06:00|1|SP_NFCE_PL_009_V400|35|135|1001|0|2|9|0");
    // Marked as sent so that the second write can be seen to put the event back in the queue.
    Exec("UPDATE pdv_cupom_evento SET enviado = 1");
    ASSERT_EQ(dm.GravaEvento(Cancelamento(kChave11, "135240000012345", quando_), 1001, 2, 9, Money()), Status::Ok());
    // The count and the flag are joined as text: one row with enviado 0 gives "1" and "0", read as
    // 10. A duplicate row would give 20 or 21.
    EXPECT_EQ(Inteiro("SELECT count(*) || enviado FROM pdv_cupom_evento"), 10);

    // A voiding keeps its value; a midnight registration has no time.
    TEventoSefaz inut = Cancelamento(kChave12, "135240000099999", *DateTime::Encode(2024, 3, 6));
    // An event type that is not a number is stored as 0.
    inut.tpEvento = "x";
    // The raw value carries four decimals, so 123450 is 12.3450. That is a tie between 12.34 and
    // 12.35, and the even last digit wins.
    ASSERT_EQ(dm.GravaEvento(inut, 1002, 1, 9, Money::FromRaw(123450)), Status::Ok());
    EXPECT_EQ(Texto(Format("SELECT tp_evento_fk || '|' || datahora_registro || '|' || tpamb || '|' || valor_inut FROM "
                           "pdv_cupom_evento WHERE chave_acesso_fk = '%s'",
                           kChave12)),
              "0|2024-03-06|1|12.34");  // two decimals, half to even
}

TEST_F(Eventos, ReenviaEventoPrecisaDeProtocolo) {
    // An empty protocol is stored as 0, and such an event cannot be queued again: ReenviaEvento
    // answers as if the key had no event at all.
    ASSERT_EQ(dm.GravaEvento(Cancelamento(kChave11, "", quando_), 1, 2, 9, Money()), Status::Ok());
    EXPECT_EQ(Inteiro("SELECT num_protocolo FROM pdv_cupom_evento"), 0);
    EXPECT_EQ(dm.ReenviaEvento(kChave11),
              Status::DataError(Format("**** Evento da chave %s não encontrado", kChave11)));

    ASSERT_EQ(dm.GravaEvento(Cancelamento(kChave12, "135240000012346", quando_), 1, 2, 9, Money()), Status::Ok());
    // Only the two fields of the table's primary key are filled, which is enough for the update to
    // find the row.
    TSQLEvento e;
    e.chave_acesso_fk = kChave12;
    e.num_protocolo = 135240000012346;
    ASSERT_EQ(dm.AtualizaEventoEnviado(e, 1), Status::Ok());
    EXPECT_EQ(Inteiro(Format("SELECT enviado FROM pdv_cupom_evento WHERE chave_acesso_fk = '%s'", kChave12)), 1);
    // Queuing again means setting enviado back to 0, so the event returns to the pending list.
    ASSERT_EQ(dm.ReenviaEvento(kChave12), Status::Ok());
    EXPECT_EQ(Inteiro(Format("SELECT enviado FROM pdv_cupom_evento WHERE chave_acesso_fk = '%s'", kChave12)), 0);
}

TEST_F(Eventos, ListaDeEventosPendentesComDadosDaVenda) {
    Exec("INSERT INTO pdv_abertura (id_abertura, id_usuario_fk, fechada) VALUES ('{A}', 7, 0)");
    Exec(
        "INSERT INTO pdv_cupom_fiscal (num_cupom, id_abertura_fk, data_abertura_fk, hora_emissao) VALUES (11, '{A}', "
        "'2024-03-05', '14:05:09'), (12, '{A}', '2024-03-05', '14:05:09-03:00')");
    // Written out of order: the list must sort by registration time, which gives 14:06:00, then
    // 14:06:01 for the key without a sale, then 15:00:00.
    ASSERT_TRUE(dm.GravaEvento(Cancelamento(kChave12, "2", *DateTime::Encode(2024, 3, 5, 15)), 1, 2, 9, Money()).ok());
    ASSERT_TRUE(dm.GravaEvento(Cancelamento(kChave11, "1", quando_), 1, 2, 9, Money()).ok());
    ASSERT_TRUE(dm.GravaEvento(Cancelamento(kChaveSemVenda, "3", quando_.AddSeconds(1)), 1, 1, 9, Money()).ok());
    ASSERT_TRUE(dm.GravaEvento(Cancelamento(kChave11, "4", quando_), 1, 2, 9, Money()).ok());
    // The fourth event is already sent, so three remain, and the status text carries that count.
    Exec("UPDATE pdv_cupom_evento SET enviado = 1 WHERE num_protocolo = 4");

    TSQLListaEventos lista;
    EXPECT_EQ(lista.FusoMinutos, -180);
    EXPECT_EQ(lista.FusoHorario(), "-0300");
    ASSERT_EQ(lista.CarregaPendentes(dm.conSQLite), Status::Ok("OK:3"));
    // The registration time is written with T and an offset with a colon, -03:00. The sale's own
    // time was stored without an offset and gets the short form, -0300.
    EXPECT_EQ(EncodeJson(lista[0]),
              R"({"chave_acesso_fk":"35240312345678000190650120000000111000000015","num_protocolo":1,)"
              R"("tp_evento_fk":110111,"datahora_registro":"2024-03-05T14:06:00-03:00","nseq_evento":1,)"
              R"("ver_aplic":"SP_NFCE_PL_009_V400","corgao_fk":35,"cstat_fk":135,"justif":1,"enviado":false,)"
              R"("id_abertura_fk":"{A}","data_emissao":"2024-03-05","hora_emissao":"14:05:09-0300","tpamb":2,)"
              R"("id_autoriz":9,"valor_inut":0.0})");
    // A sale not stored still loads, with day zero and no time.
    EXPECT_EQ(lista[1].chave_acesso_fk, kChaveSemVenda);
    EXPECT_EQ(lista[1].id_abertura_fk, "");
    EXPECT_EQ(lista[1].data_emissao, "1899-12-30");
    EXPECT_EQ(lista[1].hora_emissao, "");
    // A time that already carries its offset travels unchanged.
    EXPECT_EQ(lista[2].hora_emissao, "14:05:09-03:00");
    EXPECT_EQ(lista[2].datahora_registro, "2024-03-05T15:00:00-03:00");
}

TEST_F(Eventos, FusoDoRegistroComUmSoSinal) {
    ASSERT_TRUE(dm.GravaEvento(Cancelamento(kChave11, "1", quando_), 1, 2, 9, Money()).ok());
    const struct {
        int minutos;
        const char* fim;
    } casos[] = {{-180, "-03:00"}, {-210, "-03:30"}, {-30, "-00:30"}, {60, "+01:00"}, {0, "+00:00"}};
    // Hours and minutes need one sign in front of both. Dividing -210 by 60 leaves -3 and -30,
    // which must read -03:30, and -30 has zero hours, where the minus would be lost if it came
    // from the hour.
    for (const auto& c : casos) {
        TSQLListaEventos lista;
        lista.FusoMinutos = c.minutos;
        // Loading does not mark events as sent, so the same event is found again for every offset.
        ASSERT_EQ(lista.CarregaPendentes(dm.conSQLite), Status::Ok("OK:1"));
        EXPECT_TRUE(EndsWith(lista[0].datahora_registro, c.fim)) << lista[0].datahora_registro;
    }
}

TEST_F(Eventos, RecargaConfirmadaSubstituiAPendente) {
    ASSERT_EQ(dm.InsereRecarga(Recarga(1, false)), Status::Ok());
    // Set to sent so that the confirmed record can be seen to reset it. Without the reset the
    // confirmation would not be pending for upload.
    Exec("UPDATE pdv_recarga_celular SET enviada = 1");
    ASSERT_EQ(dm.InsereRecarga(Recarga(1, true)), Status::Ok());
    EXPECT_EQ(Texto("SELECT count(*) || '|' || trans_ok || '|' || enviada || '|' || nome_operadora || '|' || "
                    "numero_telefone || '|' || valor_recarga || '|' || mod_sitef FROM pdv_recarga_celular"),
              "1|1|0|Operadora D'Oeste|11987654321|15|150");
    ASSERT_EQ(dm.AtualizaRecargaEnviada(Recarga(1, true), 1), Status::Ok());
    EXPECT_EQ(Inteiro("SELECT enviada FROM pdv_recarga_celular"), 1);

    TSQLRecarga lida;
    // An old value shows that Carrega overwrites what the object held.
    lida.comprov_cliente = "antigo";
    ASSERT_EQ(lida.Carrega(dm.conSQLite, "{A}", 1), Status::Ok());
    EXPECT_EQ(lida.comprov_cliente, "VIA CLIENTE");
    EXPECT_TRUE(lida.trans_ok);
    EXPECT_TRUE(lida.enviada);
    // Limpa is not a full reset: the opening and the store's receipt stay, while the id and the
    // confirmation are cleared.
    lida.Limpa();
    EXPECT_EQ(lida.id_abertura_fk, "{A}");
    EXPECT_EQ(lida.comprov_estab, "VIA LOJA");
    EXPECT_EQ(lida.id_recarga, 0);
    EXPECT_FALSE(lida.trans_ok);
}

TEST_F(Eventos, RecargasPendentesConfirmadasEmOrdemComLimite) {
    // Inserted out of order so that the sorting has something to do.
    for (int id : {3, 1, 2}) {
        ASSERT_TRUE(dm.InsereRecarga(Recarga(id, true)).ok());
    }
    // Yesterday's top-up has the highest id but must come first, because the date sorts before the
    // id: 9, then 1, 2, 3. Number 4 is not confirmed and stays out.
    TSQLRecarga ontem = Recarga(9, true);
    ontem.data_recarga = "2024-03-04";
    ASSERT_TRUE(dm.InsereRecarga(ontem).ok());
    ASSERT_TRUE(dm.InsereRecarga(Recarga(4, false)).ok());

    TSQLListaRecargas lista;
    ASSERT_EQ(lista.CarregaPendentes(dm.conSQLite, 20), Status::Ok("OK:4"));
    std::string ids;
    for (const auto& r : lista)
        ids += std::to_string(r.id_recarga);
    EXPECT_EQ(ids, "9123");
    // The limit cuts after sorting, leaving 9 and 1, so the second entry is number 1.
    ASSERT_EQ(lista.CarregaPendentes(dm.conSQLite, 2), Status::Ok("OK:2"));
    // lazarus_date counts days from 1899-12-30, which makes 2024-03-05 day 45356.
    EXPECT_EQ(EncodeJson(lista[1]),
              R"({"id_abertura_fk":"{A}","lazarus_date":45356.0,"data_recarga":"2024-03-05","id_recarga":1,)"
              R"("id_usuario_fk":7,"nome_operadora":"Operadora D'Oeste","numero_telefone":11987654321,)"
              R"("valor_recarga":15.0,"mod_sitef":"150","enviada":false,"comprov_cliente":"VIA CLIENTE",)"
              R"("comprov_estab":"VIA LOJA","trans_ok":true})");
}

TEST_F(Eventos, MotivosDasVendasMaisNovasPrimeiro) {
    Exec("INSERT INTO pdv_abertura (id_abertura, id_usuario_fk, fechada) VALUES ('{A}', 7, 0)");
    // Sales 1 to 5 sold with five reasons each; 6 cancelled and 7 open.
    for (int n = 1; n <= 7; ++n) {
        const char* status = n == 6 ? "'X'" : n == 7 ? "NULL" : "'V'";
        Exec(Format("INSERT INTO pdv_cupom_fiscal (num_cupom, id_abertura_fk, status) VALUES (%d, '{A}', %s)", n,
                    status));
        for (int s = 1; s <= 5; ++s)
            Exec(
                Format("INSERT INTO pdv_cupom_item (num_cupom_fk, sequencia_item, id_produto_fk, motivo, id_autoriz, "
                       "total_canc, motiv_canc, autoriz_canc, nitem) VALUES (%d, %d, 100%d, 3, 9, 0, 0, 0, %d)",
                       n, s, s, s));
    }
    // Only a cancellation reason, no authoriser stored; a line without
    // reasons; a line already sent.
    Exec(
        "UPDATE pdv_cupom_item SET motivo = 0, id_autoriz = 0, total_canc = 7.5, motiv_canc = 4, autoriz_canc = 11 "
        "WHERE num_cupom_fk = 5 AND sequencia_item = 1");
    Exec("UPDATE pdv_cupom_item SET motivo = 0 WHERE num_cupom_fk = 5 AND sequencia_item = 2");
    Exec("UPDATE pdv_cupom_item SET enviado = 1 WHERE num_cupom_fk = 5 AND sequencia_item = 3");

    TSQLListaMotivosItens lista;
    // The first number is the limit and the second the authoriser used when none is stored.
    // Twenty-three lines qualify, so the last three of sale 1 are cut off.
    ASSERT_EQ(lista.CarregaPendentes(dm.conSQLite, 20, 7), Status::Ok("OK:20"));
    // Sales 7, still open, and 6, cancelled, are left out, so the newest that counts is 5. Its
    // first line qualifies through the cancellation reason alone, and its id_autoriz of 0 comes
    // out as 7.
    EXPECT_EQ(lista[0].num_cupom_fk, 5);
    EXPECT_EQ(EncodeJson(lista[0]),
              R"({"num_cupom_fk":5,"sequencia_item":1,"motivo":0,"id_autoriz":7,"id_produto":1001,)"
              R"("valor_canc":7.5,"motiv_canc":4,"autoriz_canc":11,"nitem_nfce":1})");
    EXPECT_EQ(lista[1].sequencia_item, 4);
    EXPECT_EQ(lista[2].sequencia_item, 5);
    // 3 of sale 5, 5 each of sales 4, 3 and 2, then the first 2 of sale 1.
    EXPECT_EQ(lista[19].num_cupom_fk, 1);
    EXPECT_EQ(lista[19].sequencia_item, 2);
}

TEST_F(Eventos, PedidoEmJsonNaOrdemDasChaves) {
    TSQLPedido p;
    p.num_loja = 3;
    p.id_pessoa = 555;
    // Add returns a reference to the new entry inside the list, so the fields are filled in place.
    auto& i = p.itens.Add();
    i.seq = 1;
    i.idprod = 1001;
    i.qcom = Money::FromInt(2);
    // Four implied decimals again: 52500 is 5.25.
    i.vuncom = Money::FromRaw(52500);
    i.vdesc = Money::FromInt(1);
    i.vprod = Money::FromInt(9);
    auto& pg = p.pagtos.Add();
    pg.tpag = 17;
    pg.valor = Money::FromInt(9);
    // The keys must appear in this order, with whole amounts keeping one decimal, as in 2.0.
    EXPECT_EQ(EncodeJson(p), R"({"resp":"","num_loja":3,"id_pessoa":555,"itens":[{"seq":1,"idprod":1001,"qcom":2.0,)"
                             R"("vuncom":5.25,"vdesc":1.0,"vprod":9.0}],"pagtos":[{"tpag":17,"valor":9.0}]})");
}

}  // namespace
}  // namespace pdv::teste
