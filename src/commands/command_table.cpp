// The command table: the whole Rotela vocabulary, one row per command, in
// the language's order.  A new command is a row here and its handler in its
// family's file, declared in command_handlers.h.  Its reach decides whether
// text written to a channel is sent out before it runs (all but Values) and
// how far the fuzz harness lets it go; a block command is refused in a line
// run from a line.
#include "interpreter/command_table.h"

#include "interpreter/command_handlers.h"

using enum CommandArgs;
using enum CommandReach;

// HTTP (it only encodes a value) and HANDLE (it reads the console's window
// number) have always counted as reaching outside: the fuzz harness leaves
// them out and text written to a channel goes out before them.
const CommandRow kCommandTable[] = {
    // word            spelling  handler             args              reach    flags
    {"MIDI",           nullptr,  cmdMidi,            Text,             Outside, 0},
    {"ALARME",         nullptr,  cmdAlarme,          Text,             Outside, 0},
    {"DEBUG",          nullptr,  cmdDebug,           Text,             Console, 0},
    {"TAMARQ",         nullptr,  cmdTamarq,          Text,             Files,   0},
    {"SEJA",           nullptr,  cmdSeja,            Text,             Values,  0},
    {"TELA",           nullptr,  cmdTela,            Text,             Console, 0},
    {"COR",            nullptr,  cmdCor,             Text,             Console, 0},
    {"FUNDO",          nullptr,  cmdFundo,           Text,             Console, 0},
    {"ABRE",           nullptr,  cmdAbre,            Text,             Files,   0},
    {"FECHA",          nullptr,  cmdFecha,           Text,             Files,   0},
    {"INTERNET",       nullptr,  cmdInternet,        Text,             Outside, 0},
    {"CONECTA",        nullptr,  cmdConecta,         Text,             Outside, 0},
    {"ATIVASSL",       nullptr,  cmdAtivassl,        Text,             Outside, 0},
    {"SERVE",          nullptr,  cmdServe,           Text,             Outside, 0},
    {"OBSERVA",        nullptr,  cmdObserva,         Text,             Outside, 0},
    {"ESCREVE",        nullptr,  cmdEscreve,         ConsoleOrChannel, Console, 0},
    {"BIPA",           nullptr,  cmdBipa,            Text,             Outside, 0},
    {"SOMA",           nullptr,  cmdSoma,            Text,             Values,  0},
    {"SUBTRAI",        nullptr,  cmdSubtrai,         Text,             Values,  0},
    {"MULTIPLICA",     nullptr,  cmdMultiplica,      Text,             Values,  0},
    {"DIVIDE",         nullptr,  cmdDivide,          Text,             Values,  0},
    {"CONCATENA",      nullptr,  cmdConcatena,       Text,             Values,  0},
    {"COPIA",          nullptr,  cmdCopia,           Text,             Values,  0},
    {"SOLETRA",        nullptr,  cmdSoletra,         Text,             Console, 0},
    {"LISTA",          nullptr,  cmdLista,           Text,             Values,  0},
    {"FALAHORA",       nullptr,  cmdFalahora,        Text,             Outside, 0},
    {"TITULO",         "TÍTULO", cmdTitulo,          Text,             Console, 0},
    {"DELETA",         nullptr,  cmdDeleta,          Text,             Values,  0},
    {"SUBSTITUI",      nullptr,  cmdSubstitui,       Text,             Values,  0},
    {"TOCA",           nullptr,  cmdToca,            Text,             Outside, 0},
    {"FALA",           nullptr,  cmdFala,            Text,             Console, 0},
    {"MCI",            nullptr,  cmdMci,             Text,             Outside, 0},
    {"LE",             "LÊ",     cmdLe,              ConsoleOrChannel, Outside, 0},
    {"CHECA",          nullptr,  cmdCheca,           Text,             Values,  0},
    {"REMOVE",         nullptr,  cmdRemove,          Text,             Files,   0},
    {"RENOMEIA",       nullptr,  cmdRenomeia,        Text,             Files,   0},
    {"REPLICA",        nullptr,  cmdReplica,         Text,             Files,   0},
    {"CMD",            nullptr,  cmdCmd,             Text,             Console, 0},
    {"ESPERA",         nullptr,  cmdEspera,          Text,             Outside, 0},
    {"DIGITA",         nullptr,  cmdDigita,          Text,             Outside, 0},
    {"ACIONA",         nullptr,  cmdAciona,          Text,             Outside, 0},
    {"CLICA",          nullptr,  cmdClica,           Text,             Outside, 0},
    {"CAPTURA",        nullptr,  cmdCaptura,         Text,             Outside, 0},
    {"TRANSFERE",      nullptr,  cmdTransfere,       Text,             Outside, 0},
    {"JANELA",         nullptr,  cmdJanela,          Text,             Outside, 0},
    {"DESVIA",         nullptr,  cmdDesvia,          Text,             Values,  0},
    {"SE",             nullptr,  cmdSe,              Text,             Values,  0},
    {"SENAO",          "SENÃO",  cmdSenao,           Text,             Values,  kRefusedInOneLine},
    {"ENQUANTO",       nullptr,  cmdEnquanto,        Text,             Values,  kRefusedInOneLine},
    {"REPETE",         nullptr,  cmdRepete,          Text,             Values,  kRefusedInOneLine},
    {"FIM",            nullptr,  cmdFim,             Text,             Values,  kRefusedInOneLine},
    {"EXECUTA",        nullptr,  cmdExecuta,         Text,             Outside, 0},
    {"EXISTEPROG",     nullptr,  cmdExisteprog,      Text,             Outside, 0},
    {"DIR",            nullptr,  cmdDir,             Text,             Files,   0},
    {"BUSCA",          nullptr,  cmdBusca,           Text,             Files,   0},
    {"TERMINA",        nullptr,  cmdTermina,         Text,             Values,  0},
    {"CHAMA",          nullptr,  cmdChama,           Text,             Values,  0},
    {"RETORNA",        nullptr,  cmdRetorna,         Text,             Values,  0},
    {"RANDOMIZA",      nullptr,  cmdRandomiza,       Text,             Values,  0},
    {"IP",             nullptr,  cmdIp,              Text,             Outside, 0},
    {"MSAA",           nullptr,  cmdMsaa,            Text,             Outside, 0},
    {"MENU",           nullptr,  cmdMenu,            Text,             Outside, 0},
    {"IMAGEM",         nullptr,  cmdImagem,          Text,             Outside, 0},
    {"SENSOR",         nullptr,  cmdSensor,          Text,             Outside, 0},
    {"ANSIPARAUTF8",   nullptr,  cmdAnsiParaUtf8,    Text,             Values,  0},
    {"UTF8PARAANSI",   nullptr,  cmdUtf8ParaAnsi,    Text,             Values,  0},
    {"HTTP",           nullptr,  cmdHttp,            Text,             Outside, 0},
    {"HANDLE",         nullptr,  cmdHandle,          Text,             Outside, 0},
    {"TRAZDAREDE",     nullptr,  cmdTrazdarede,      Text,             Outside, 0},
    {"MENSAGEM",       nullptr,  cmdMensagem,        Text,             Outside, 0},
    {"CODBASE64",      nullptr,  cmdCodBase64,       Text,             Values,  0},
    {"REMOVEQUOTED",   nullptr,  cmdRemoveQuoted,    Text,             Values,  0},
    {"ADQUOTED",       nullptr,  cmdAdQuoted,        Text,             Values,  0},
    {"CODARQBASE64",   nullptr,  cmdCodArqBase64,    Text,             Files,   0},
    {"DECODARQBASE64", nullptr,  cmdDecodArqBase64,  Text,             Files,   0},
    {"DECODBASE64",    nullptr,  cmdDecodBase64,     Text,             Values,  0},
    {"AGENDA",         nullptr,  cmdAgenda,          Text,             Outside, 0},
    {"AGUARDA",        nullptr,  cmdAguarda,         Text,             Outside, 0},
    {"RELATA",         nullptr,  cmdRelata,          Text,             Outside, 0},
};

// The count follows from the array's size, so a row added to or removed from kCommandTable changes
// it with no other edit; with the rows above it is 79. Lookups that walk the table by this count
// see every row in the order written. The accented spellings (TÍTULO, LÊ, SENÃO) live in the same
// row as their plain word, so they add nothing to the count.
const int kCommandTableSize = sizeof kCommandTable / sizeof kCommandTable[0];
