// The lines of the master-helper protocol as each side reads them from its
// peer: the master's reading of the helper's hello and request lines, the
// helper's reading of the master's answer, and a peer's line made fit for
// a message.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// The protocol version both sides must speak.
constexpr int kProtocolVersion = 131;
// The hello a helper sends, and the prefix of the master's answer.
constexpr const char* kServiceHello = "prun-clnt:131\n";
constexpr const char* kServiceAnswerPrefix = "prun-serv";

// What a line from a helper is: the hello, a request for a first record
// ("G:"), the result of the previous one ("A:" executed, "E:" failed), or
// anything else.
enum class PeerLine { Hello, Get, Ack, Failed, Other };
PeerLine peerLineKind(const char* line);

// Reads the master's answer "prun-serv:%d:%x:%d!PATH\n" from r: 0 with the
// path and the flag word, or the code of a malformed answer: 3111 the head
// (fields, prefix or protocol version), 3115 the path (length outside 0 to
// maxPath or fewer bytes), 3119 no newline after it. headError is the
// stream's error number when reading the head failed, else 0.
int parseServiceAnswer(FILE* r, int maxPath, std::string& path, unsigned& flags, int& headError);

// The longest line a master reads (the newline included), and the room a
// shown line needs: its bytes, a newline and a NUL.
constexpr size_t kPeerLineMax = 4096;
constexpr size_t kShownLineBytes = kPeerLineMax + 2;

// A peer's line as it is shown in a message (at most kPeerLineMax bytes of
// it): control bytes other than a final newline become blanks, and a line
// without its newline gets one. shown holds kShownLineBytes.
void showPeerLine(const char* line, char* shown);
