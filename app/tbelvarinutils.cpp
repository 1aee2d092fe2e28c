/*
 * Helpers for the screens: a product photo fetched and shown, typing in money fields, and Base64
 * text written to a stream. InstalaFiltroValor hangs an event filter on a field, which turns each
 * key press into one character for FiltraTeclaValor; that method rewrites the field and tells
 * through the same character whether the key is used up. The photo is fetched on the calling
 * thread, which waits for the answer or the time limit.
 */
#include "app/tbelvarinutils.h"

#include <algorithm>
#include <stdexcept>

#include <QIODevice>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>

#include "platform/digest.h"
#include "platform/httpclient.h"
#include "platform/money.h"
#include "platform/strutils.h"

namespace pdv {

namespace {

// A value in cents that still fits a money value (four decimals in 64 bits).
constexpr std::size_t kMaxDigitos = 15;

// The field is the filter's parent, so the filter lives exactly as long as the field and needs no
// other owner.
class TFiltroValor : public QObject {
public:
    TFiltroValor(QLineEdit* campo, const FormatSettings& formato, std::function<bool()> ativo)
        : QObject(campo), formato_(formato), ativo_(std::move(ativo)) {}

    bool eventFilter(QObject* alvo, QEvent* evento) override {
        // With no ativo given, the filter works at all times.
        if (evento->type() != QEvent::KeyPress || (ativo_ && !ativo_()))
            return false;
        auto* tecla = static_cast<QKeyEvent*>(evento);
        QChar c;
        if (tecla->key() == Qt::Key_Backspace)
            c = QChar(8);
        else if (tecla->key() == Qt::Key_Tab)
            c = QChar(9);
        else if (!tecla->text().isEmpty() && tecla->text().at(0).isPrint())
            c = tecla->text().at(0);
        else
            return false;  // keys that type nothing (Enter, arrows, Delete) keep their work
        TBelvarinUtils::FiltraTeclaValor(qobject_cast<QWidget*>(alvo), c, formato_);
        // A null character means the key has been dealt with, so the event stops here. Backspace
        // and tab come back unchanged and go on to the field, which does their usual work.
        return c.isNull();
    }

private:
    FormatSettings formato_;
    std::function<bool()> ativo_;
};

}  // namespace

void TBelvarinUtils::CarregaFotoProduto(std::string& url, QLabel* imagem, QLabel* legenda, const std::string& base,
                                        std::int32_t codigo, std::int32_t codigoAlternativo,
                                        const std::string& extensao) {
    const std::string endereco = codigo < 0 ? base : Format("%s%d.%s", base.c_str(), codigo, extensao.c_str());
    legenda->setText(QString::fromStdString(endereco));

    HttpRequest pedido;
    pedido.url = endereco;
    pedido.timeoutMs = 4000;
    pedido.maxBodyBytes = 16 * 1024 * 1024;  // far above any product photo; memory stays bounded
    const HttpResponse resposta = HttpPerform(pedido);
    if (resposta.ok) {
        try {
            if (resposta.status != 200)
                throw std::runtime_error(Format("HTTP %ld", resposta.status));
            const bool png = UpperCase(extensao) == "PNG";
            QImage foto;
            if (!foto.loadFromData(reinterpret_cast<const uchar*>(resposta.body.data()),
                                   static_cast<int>(resposta.body.size()), png ? "PNG" : "JPEG"))
                throw std::runtime_error(png ? "imagem PNG inválida" : "imagem JPEG inválida");
            imagem->setPixmap(QPixmap::fromImage(foto));
            imagem->setVisible(true);
        } catch (const std::exception& e) {
            // The retry passes 0 as its own alternative, so the chain ends at code 0. With codigo
            // 7 and alternative 3, a server that answers without a picture is asked for 7, then 3,
            // then 0, and only then is the image hidden.
            if (codigoAlternativo >= 0 && codigo != 0) {
                // The retry writes its address here, so url still gets the first one.
                std::string outro;
                CarregaFotoProduto(outro, imagem, legenda, base, codigoAlternativo, 0, extensao);
            } else {
                imagem->setVisible(false);
                legenda->setText(QString::fromStdString(Format("%s => %s", endereco.c_str(), e.what())));
            }
        }
    }
    url = endereco;
}

void TBelvarinUtils::FiltraTeclaValor(QWidget* controle, QChar& tecla, const FormatSettings& formato) {
    auto* campo = qobject_cast<QLineEdit*>(controle);
    if (!campo)
        return;

    const bool digito = tecla >= QChar('0') && tecla <= QChar('9');
    const bool passa = tecla == QChar(8) || tecla == QChar(9);
    if (digito || passa) {
        std::string texto = campo->text().toStdString();
        // Typing over a fully selected field starts a new value.
        if (campo->hasSelectedText() && campo->selectionStart() == 0 && campo->selectedText() == campo->text())
            texto.clear();
        // Passing over an empty field leaves it empty: an amount never typed
        // is asked for, never taken as zero.
        if (texto.empty() && !digito)
            return;
        // Only a digit gets here with an empty text: 5 makes "0,005", which is read below as 5
        // cents.
        if (texto.empty())
            texto = "0,00";
        if (digito)
            texto += static_cast<char>(tecla.unicode());

        // Both separators go, whatever the format, and the digits left are the cents: "0,12" with
        // 3 typed becomes "0,123", then "0123", which is 1.23.
        std::string numeros = Trim(ReplaceAll(ReplaceAll(texto, ".", ""), ",", ""));
        const bool soDigitos = !numeros.empty() && numeros.find_first_not_of("0123456789") == std::string::npos;
        if (!soDigitos)
            numeros = digito ? std::string(1, static_cast<char>(tecla.unicode())) : "0";
        // A text of zeros has no other digit to find; the minimum then erases all of it, and the
        // empty text counts as 0 below.
        numeros.erase(0, std::min(numeros.find_first_not_of('0'), numeros.size()));

        if (numeros.size() <= kMaxDigitos) {
            const std::int64_t centavos = numeros.empty() ? 0 : std::stoll(numeros);
            // Cents are raised to the money value's four decimals: 123 becomes 12300. Fifteen
            // digits grow to seventeen, well within 64 bits.
            const Money valor = Money::FromRaw(centavos * (Money::kScale / 100));
            campo->setText(QString::fromStdString(valor.FormatMask("######0.00", formato)));
            campo->setCursorPosition(campo->text().size());
        }
    }
    // Backspace works on the text just rewritten, with the caret at its end: "1,23" becomes "1,2",
    // and a 4 typed next gives "1,24".
    if (!passa)
        tecla = QChar(0);
}

void TBelvarinUtils::InstalaFiltroValor(QLineEdit* campo, const FormatSettings& formato, std::function<bool()> ativo) {
    campo->installEventFilter(new TFiltroValor(campo, formato, std::move(ativo)));
}

bool TBelvarinUtils::DecodificaBase64Stream(const std::string& texto, QIODevice& stream) {
    if (Trim(texto).empty())
        return false;
    // The whole text is decoded in memory first, so one that does not decode never reaches the
    // stream.
    std::string bytes;
    if (!Base64Decode(texto, bytes))
        return false;
    if (!stream.isWritable())
        return false;
    if (stream.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()))
        return false;
    // The result is also false for a device that cannot seek, as a sequential one cannot.
    return stream.seek(0);
}

}  // namespace pdv
