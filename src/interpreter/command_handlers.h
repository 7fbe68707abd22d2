// Every command handler, by the family file that defines it, for the
// command table (command_table.cpp) and for tests that call a handler
// directly.  Each takes the line's argument text, trimmed, and returns
// success; a new command's handler is declared here, with its family.
#pragma once

#include <string_view>

// Control flow (control.cpp).
bool cmdSe(std::string_view args);
bool cmdSenao(std::string_view args);
bool cmdFim(std::string_view args);
bool cmdEnquanto(std::string_view args);
bool cmdRepete(std::string_view args);
bool cmdDesvia(std::string_view args);
bool cmdChama(std::string_view args);
bool cmdRetorna(std::string_view args);
bool cmdTermina(std::string_view args);

// Variables (assign.cpp): SEJA with its value functions, and RANDOMIZA.
bool cmdSeja(std::string_view args);
bool cmdRandomiza(std::string_view args);

// Texts and arithmetic (strings.cpp).
bool cmdSoma(std::string_view args);
bool cmdSubtrai(std::string_view args);
bool cmdMultiplica(std::string_view args);
bool cmdDivide(std::string_view args);
bool cmdConcatena(std::string_view args);
bool cmdCopia(std::string_view args);
bool cmdDeleta(std::string_view args);
bool cmdSubstitui(std::string_view args);

// Lists (lists.cpp).
bool cmdLista(std::string_view args);

// The echo of executed commands (store.cpp).
bool cmdDebug(std::string_view args);

// The console, speech, keys, pauses and CMD (console_commands.cpp).
bool cmdEscreve(std::string_view args);
bool cmdLe(std::string_view args);
bool cmdFala(std::string_view args);
bool cmdSoletra(std::string_view args);
bool cmdFalahora(std::string_view args);
bool cmdBipa(std::string_view args);
bool cmdAlarme(std::string_view args);
bool cmdTela(std::string_view args);
bool cmdCor(std::string_view args);
bool cmdFundo(std::string_view args);
bool cmdTitulo(std::string_view args);
bool cmdEspera(std::string_view args);
bool cmdCmd(std::string_view args);

// Channels (ABRE, FECHA, CHECA), files, folders and the directory search
// (files.cpp).
bool cmdAbre(std::string_view args);
bool cmdFecha(std::string_view args);
bool cmdCheca(std::string_view args);
bool cmdRemove(std::string_view args);
bool cmdRenomeia(std::string_view args);
bool cmdReplica(std::string_view args);
bool cmdDir(std::string_view args);
bool cmdTamarq(std::string_view args);
bool cmdBusca(std::string_view args);

// Text encodings: UTF-8 and ANSI, base64 on variables and on files,
// quoted-printable (encodings.cpp).
bool cmdAnsiParaUtf8(std::string_view args);
bool cmdUtf8ParaAnsi(std::string_view args);
bool cmdCodBase64(std::string_view args);
bool cmdDecodBase64(std::string_view args);
bool cmdCodArqBase64(std::string_view args);
bool cmdDecodArqBase64(std::string_view args);
bool cmdRemoveQuoted(std::string_view args);
bool cmdAdQuoted(std::string_view args);

// The recorder's schedule (schedule.cpp).
// AGENDA start end file: fixes the schedule (counted from the moment the
// first time of day was typed) and says it.
bool cmdAgenda(std::string_view args);
// AGUARDA INICIO | TERMINO: waits for the start or the end.
bool cmdAguarda(std::string_view args);
// RELATA: says what was written.
bool cmdRelata(std::string_view args);

// Other programs (exec_commands.cpp).
bool cmdExecuta(std::string_view args);
bool cmdExisteprog(std::string_view args);

// The web (http_commands.cpp).
bool cmdTrazdarede(std::string_view args);
bool cmdHttp(std::string_view args);

// Sockets (net_commands.cpp).
bool cmdInternet(std::string_view args);
bool cmdConecta(std::string_view args);
bool cmdAtivassl(std::string_view args);
bool cmdServe(std::string_view args);
bool cmdObserva(std::string_view args);
bool cmdIp(std::string_view args);

// Other programs' windows, the keyboard, the mouse and the clipboard
// (automation_commands.cpp); none writes a message.
bool cmdDigita(std::string_view args);
bool cmdAciona(std::string_view args);
bool cmdClica(std::string_view args);
bool cmdTransfere(std::string_view args);
bool cmdJanela(std::string_view args);
bool cmdCaptura(std::string_view args);
bool cmdHandle(std::string_view args);

// The accessibility facility (accessibility_commands.cpp); writes no
// message.
bool cmdMsaa(std::string_view args);

// Console menus (console_menu.cpp).
bool cmdMenu(std::string_view args);

// Sound files and MIDI notes (sound_commands.cpp).
bool cmdToca(std::string_view args);
bool cmdMci(std::string_view args);
bool cmdMensagem(std::string_view args);
bool cmdMidi(std::string_view args);

// Pictures over the console (pictures.cpp).
bool cmdImagem(std::string_view args);

// The sensor port (sensor.cpp).
bool cmdSensor(std::string_view args);
