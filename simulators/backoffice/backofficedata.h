#pragma once
// What the simulated back office holds and serves: the settings resources,
// the catalogue, customers, orders, bank accounts, vouchers and PIX
// charges, read from a data folder, and what the station uploads.
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;

namespace pdv::sim {

struct SimRequest;

// The data folder holds one JSON file per resource, each optional:
//   layout.json emitente.json classes.json certificado.json permissoes.json
//   motivos.json bandeiras.json bandsitef.json planos.json comprovantes.json
//   comandos.json schema.json usuarios.json barcodes.json skus.json
//   pricelookup.json  the answer of GET /<name>/ ("resp":"OK" added first
//                     when missing); /barcodes/ lists after the file's own
//                     barcodes the EAN of every product it does not list;
//                     certificado.json's token_csc and id_token are the
//                     store's CSC when the simulator hands out an A1 file;
//   mercadorias.json  the catalogue: an array of products (or an object
//                     whose "produtos" holds it), of any size;
//   pessoas.json      customers (array of person objects);
//   pedidos.json      orders (array of order objects with numero_pedido);
//   contasbancarias.json  bank accounts: {"<CPF or CNPJ>": [accounts]};
//   vouchers.json     vouchers (array of voucher objects);
//   pix.json          {"resultado": "LIQUIDATED" | "REJECTED",
//                      "liquidar_apos_ms": N}: what becomes of a new PIX
//                     charge, and how long it stays ACTIVE first.
class BackofficeData {
public:
    using Json = nlohmann::ordered_json;

    // Reads the folder ("" = no data) and adds `gerados` made-up products
    // (ids after the folder's, valid EAN-13 barcodes). False, with the file
    // and the reason in error, when a file is not valid JSON.
    bool Load(const std::string& folder, std::int32_t gerados, std::string& error);

    // Keeps what the station sends in an SQLite file (made when missing)
    // and takes up what it holds: the uploads, the documents and sales, and
    // the customers, orders and vouchers as the station left them (over the
    // folder's files). Each change is committed, synced, before its answer
    // leaves. False, with the file and the reason in error, when the file
    // cannot be opened or its tables made. Not called: kept in memory only.
    bool OpenState(const std::string& file, std::string& error);

    // The answer to a request of the data endpoints (status and JSON body),
    // or nullopt when the path is not one of them. The caller holds the
    // simulator's lock and has checked the session.
    std::optional<std::pair<int, std::string>> Handle(const SimRequest& rq);

    // The settings resource of the folder's file of that name, or null.
    const Json* Setting(const std::string& name) const;

    // Whether the path (query excluded) is one of the data endpoints.
    static bool Serves(const std::string& path);

    // Users of usuarios.json that can log in: id, name, the password digest
    // kept and the prefix of the station's form of that digest (the decimal
    // 32-bit sum id * 1000 + company * 10 + level).
    struct User {
        std::int64_t id;
        std::string name, passwordMd5, digestPrefix;
    };
    std::vector<User> Users() const;

    // What becomes of PIX charges created from now on.
    void SetPixOutcome(std::string outcome, std::chrono::milliseconds after);
    // Every charge still ACTIVE takes its outcome at its next query.
    void SettlePixCharges();

    // What the station uploaded, per resource ("aberturas", "fechamentos",
    // "eventos", "recargas", "motivositens", "diagnostico",
    // "diagnosticocupom", "pendenciasfiscais"), in arrival order; and the documents by access key.
    std::vector<Json> Uploads(const std::string& resource) const;
    std::optional<std::string> Document(const std::string& key) const;
    // The sales uploaded with their identity ("id_venda"): identity -> the
    // access key of the document stored for it. A repeat of a sale replaces
    // its document: the sale is stored once.
    std::map<std::string, std::string> Sales() const { return sales_; }
    std::optional<Json> Voucher(std::int64_t id) const;
    std::optional<Json> Customer(std::int64_t id) const;

private:
    struct PixCharge {
        Json charge;
        std::chrono::steady_clock::time_point settleAt;
        std::string outcome;
    };
    // The payer's bank's answer, once its time has come.
    void SettleIfDue(PixCharge& pix);
    std::pair<int, std::string> Classic(const SimRequest& rq, const std::string& resource, const std::string& rest,
                                        const std::string& query);
    std::pair<int, std::string> V2(const SimRequest& rq, const std::string& path, const std::string& query);
    std::pair<int, std::string> Products(const std::string& rest, const std::string& query);
    std::pair<int, std::string> Instalments(const std::string& rest, const std::string& query);
    std::pair<int, std::string> PostCustomer(const Json& body);
    std::pair<int, std::string> PostDocument(const SimRequest& rq);
    std::pair<int, std::string> PixQuery(std::int64_t id);
    // What a request that changed something changed, written to the state
    // file (when there is one): a resource's uploads, a collection.
    void KeepUploads(const std::string& resource);
    void KeepCollection(const std::string& name);
    void KeepDocument(const std::string& key, const std::string& sale, const std::string& replaced);
    // DELETE: an ACTIVE charge becomes CANCELLED (200 with the charge, as
    // again after); one that ended first is refused (409) with its id, state
    // and reason.
    std::pair<int, std::string> PixCancel(std::int64_t id);

    std::map<std::string, Json> settings_;
    Json products_ = Json::array();
    Json customers_ = Json::array();
    Json orders_ = Json::array();
    Json accounts_ = Json::object();
    Json vouchers_ = Json::array();
    std::map<std::string, std::vector<Json>> uploads_;
    std::map<std::string, std::string> documents_;  // access key -> XML
    std::map<std::string, std::string> sales_;  // sale identity -> access key
    std::map<std::int64_t, PixCharge> pix_;
    std::string pixOutcome_ = "LIQUIDATED";
    std::chrono::milliseconds pixAfter_{3000};
    std::shared_ptr<::sqlite3> state_;  // the state file; null: memory only
};

}  // namespace pdv::sim
