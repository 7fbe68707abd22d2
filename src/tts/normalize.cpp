// Text normalization for the Portuguese engine, and the names of the
// characters.  Owns the word tables and the character names.
#include "tts/normalize.h"

#include "platform/codepage.h"

namespace {

// UTF-8 here, turned into Windows-1252 once.  The names of C and D begin
// with a blank, so that a spelled word keeps them apart ("sê", "dê").
const char* const kNames32to126[] = {
    "espaço", "exclamação", "aspas", "sustenido", "cifrão", "porcento", "é comercial", "apóstrofo",
    "abre parênteses", "fecha parênteses", "asterisco", "mais", "vírgula", "traço", "ponto", "barra", "zéro",
    "um", "dois", "três", "quatro", "cinco", "seis", "séte", "oito", "nóve", "dois pontos", "ponto e vírgula",
    "menor que", "igual", "maior que", "interrogação", "arrôba", "a", "bê", " sê", " dê", "é", "éfe", "jê",
    "agá", "i", "jóta", "cá", "éle", "ême", "êne", "ó", "pê", "quê", "érre", "ésse", "tê", "u", "vê",
    "dábliu", "xis", "ípsilon", "zê", "abre colchete", "raiz", "fecha colchete", "circunflexo", "sublinhado",
    "crase", "a", "bê", " sê", " dê", "é", "éfe", "jê", "agá", "i", "jota", "cá", "éle", "ême", "ene", "ó",
    "pê", "quê", "érre", "ésse", "tê", "u", "vê", "dábliu", "xis", "ípsilon", "zê", "abre chave",
    "barra vertical", "fecha chave", "til",
};
const char* const kNames161to191[] = {
    "exclamação reversa", "centavos de dólar", "libras", "símbolo de moeda", "iene", "barra interrompida",
    "parágrafo", "trema", "copyright", "ordinal feminino", "Aspas esquerdas", "negação", "hífen",
    "Marca registrada", "mácron", "grau", "mais ou menos", "elevado ao quadrado", "elevado ao cubo",
    "acento agudo", "mi", "pi", "ponto no meio", "cedilha", "expoente um", "ordinal masculino",
    "aspas direitas", "um quarto", "um meio", "três quartos", "interrogação reversa",
};
const char* const kNames192to220[] = {
    "A grave", "A agudo", "A circunflexo", "A com til", "A com trema", "A bola", "A É", "Cê cedilha",
    "É grave", "É agudo", "É circunflexo", "É com trema", "I grave", "I agudo", "I circunflexo",
    "I com trema", "Dê cortado", "N com til", "Ó grave", "Ó agudo", "Ó circunflexo", "Ó com til", "Ó tremado",
    "vezes", "Ó cortado", "U grave", "U agudo", "U circunflexo", "U com trema",
};

std::string nameOf(uint8_t code) {
  if (code >= 32 && code <= 126) return kNames32to126[code - 32];
  if (code >= 161 && code <= 191) return kNames161to191[code - 161];
  if (code >= 192 && code <= 220) return kNames192to220[code - 192];
  if (code >= 224) return nameOf(static_cast<uint8_t>(code - 32));
  return "";
}

}  // namespace

std::string charName(uint8_t code) {
  static const std::string* const names = [] {
    static std::string table[256];
    for (int c = 0; c < 256; ++c) table[c] = utf8ToAnsi(nameOf(static_cast<uint8_t>(c)));
    return table;
  }();
  return names[code];
}

// Placeholder until text normalization lands.
std::string normalizeText(const std::string& text) { return text; }
std::string cardinalWords(int64_t value) { return std::to_string(value); }
std::string ordinalWords(char, int64_t value) { return std::to_string(value); }
