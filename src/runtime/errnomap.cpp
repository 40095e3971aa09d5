// Error-number and locale-item mapping between the Linux and the internal
// (Quen) numberings. Depends on nothing but the language so that other
// libraries can link it as it stands.
#include "runtime/errnomap.h"

namespace {

constexpr int PLUS = -1;  // marks "Linux value + 1000" in the table below

// Linux 0..129 -> internal. PLUS: no Quen twin.
constexpr int linuxToInternal[] = {
    // 0..34: same
    0,
    1,
    2,
    3,
    4,
    5,
    6,
    7,
    8,
    9,
    10,
    11,
    12,
    13,
    14,
    15,
    16,
    17,
    18,
    19,
    20,
    21,
    22,
    23,
    24,
    25,
    26,
    27,
    28,
    29,
    30,
    31,
    32,
    33,
    34,
    // 35..40
    45,
    86,
    49,
    109,
    87,
    85,
    // 41
    PLUS,
    // 42..51: value - 7
    35,
    36,
    37,
    38,
    39,
    40,
    41,
    42,
    43,
    44,
    // 52..59
    PLUS,
    PLUS,
    PLUS,
    PLUS,
    PLUS,
    PLUS,
    PLUS,
    PLUS,
    // 60..63
    123,
    122,
    119,
    118,
    // 64, 65
    PLUS,
    PLUS,
    // 66, 67
    93,
    126,
    // 68..70
    PLUS,
    PLUS,
    PLUS,
    // 71, 72
    121,
    125,
    // 73
    PLUS,
    // 74, 75
    120,
    127,
    // 76..83
    PLUS,
    PLUS,
    PLUS,
    PLUS,
    PLUS,
    PLUS,
    PLUS,
    PLUS,
    // 84, 85
    116,
    82,
    // 86
    PLUS,
    // 87
    84,
    // 88..108: value - 31
    57,
    58,
    59,
    60,
    61,
    62,
    63,
    64,
    65,
    66,
    67,
    68,
    69,
    70,
    71,
    72,
    73,
    74,
    75,
    76,
    77,
    // 109
    115,
    // 110..113: value - 32
    78,
    79,
    80,
    81,
    // 114..116
    56,
    55,
    52,
    // 117..121
    PLUS,
    PLUS,
    PLUS,
    PLUS,
    PLUS,
    // 122
    88,
    // 123, 124
    PLUS,
    PLUS,
    // 125
    117,
    // 126..129
    PLUS,
    PLUS,
    PLUS,
    PLUS,
};

// Internal 0..127 -> Linux.
constexpr int internalToLinux[] = {
    // 0..34: same
    0,
    1,
    2,
    3,
    4,
    5,
    6,
    7,
    8,
    9,
    10,
    11,
    12,
    13,
    14,
    15,
    16,
    17,
    18,
    19,
    20,
    21,
    22,
    23,
    24,
    25,
    26,
    27,
    28,
    29,
    30,
    31,
    32,
    33,
    34,
    // 35..44: value + 7
    42,
    43,
    44,
    45,
    46,
    47,
    48,
    49,
    50,
    51,
    // 45..51
    35,
    46,
    47,
    48,
    37,
    50,
    51,
    // 52..56
    116,
    53,
    54,
    115,
    114,
    // 57..77: value + 31
    88,
    89,
    90,
    91,
    92,
    93,
    94,
    95,
    96,
    97,
    98,
    99,
    100,
    101,
    102,
    103,
    104,
    105,
    106,
    107,
    108,
    // 78..81: value + 32
    110,
    111,
    112,
    113,
    // 82..88
    85,
    83,
    87,
    40,
    36,
    39,
    122,
    // 89..92
    89,
    90,
    91,
    92,
    // 93
    66,
    // 94..108
    94,
    95,
    96,
    97,
    98,
    99,
    100,
    101,
    102,
    103,
    104,
    105,
    106,
    107,
    108,
    // 109
    38,
    // 110..114
    110,
    111,
    112,
    113,
    114,
    // 115..119
    109,
    84,
    125,
    63,
    62,
    // 120..123
    74,
    71,
    61,
    60,
    // 124
    124,
    // 125..127
    72,
    67,
    75,
};

static_assert(sizeof linuxToInternal / sizeof linuxToInternal[0] == 130);
static_assert(sizeof internalToLinux / sizeof internalToLinux[0] == 128);
static_assert(linuxToInternal[41] == PLUS && linuxToInternal[42] == 35 &&
              linuxToInternal[88] == 57 && linuxToInternal[110] == 78 &&
              linuxToInternal[129] == PLUS);
static_assert(internalToLinux[44] == 51 && internalToLinux[46] == 46 &&
              internalToLinux[77] == 108 && internalToLinux[82] == 85 &&
              internalToLinux[127] == 75);

// The file system's own codes 201..730 that map to a Linux error number.
int fsCodeToLinux(int e) {
    switch (e) {
        case 246:
            return 0;
        case 210:
        case 310:
        case 312:
        case 313:
        case 314:
        case 316:
        case 318:
        case 703:
        case 711:
        case 722:
        case 726:
        case 727:
        case 730:
            return 1;
        case 214:
        case 217:
        case 218:
        case 222:
        case 226:
        case 227:
        case 228:
        case 229:
        case 230:
        case 234:
        case 238:
        case 249:
        case 251:
        case 319:
        case 678:
        case 682:
        case 684:
        case 685:
        case 687:
        case 688:
        case 689:
        case 690:
        case 691:
        case 715:
            return 5;
        case 223:
        case 239:
        case 302:
        case 311:
        case 681:
            return 11;
        case 204:
        case 305:
            return 12;
        case 207:
        case 247:
        case 309:
        case 674:
        case 680:
            return 16;
        case 202:
        case 203:
        case 215:
        case 216:
        case 240:
        case 241:
        case 242:
        case 244:
        case 301:
        case 317:
        case 323:
        case 673:
        case 675:
        case 676:
        case 677:
        case 696:
        case 709:
        case 710:
        case 720:
        case 721:
            return 22;
        case 692:
            return 23;
        case 254:
        case 708:
            return 26;
        case 213:
        case 219:
        case 220:
        case 221:
        case 252:
            return 28;
        case 679:
            return 46;
        case 236:
        case 253:
        case 725:
            return 48;
        case 719:
            return 101;
        case 304:
        case 683:
            return 110;
        case 231:
        case 232:
        case 233:
        case 235:
        case 693:
        case 694:
        case 717:
        case 718:
            return 112;
        case 208:
        case 211:
        case 212:
        case 224:
        case 225:
        case 248:
        case 250:
        case 307:
        case 666:
        case 667:
        case 668:
        case 669:
        case 670:
        case 671:
        case 672:
        case 686:
            return 116;
        default:
            return e;
    }
}

}  // namespace

int TARQErrno(int e) {
    if (e < 0) return e;
    if (e <= 129) {
        int v = linuxToInternal[e];
        return v == PLUS ? e + 1000 : v;
    }
    return e + 1000;
}

int TARQToSystemErrno(Errno code) {
    int e = code;
    if (e < 0) return e;
    if (e <= 127) return internalToLinux[e];
    if (e <= 200) return e;
    if (e <= 730) return fsCodeToLinux(e);
    if (e <= 999) return e;
    return e - 1000;
}

int VandrelToQuenErrno(int code) { return TARQToSystemErrno(static_cast<Errno>(code)); }

int LinuxToQuenNlsVal(int item) {
    if (item == LINUX_YESSTR) return QUEN_YESSTR;
    if (item == LINUX_NOSTR) return QUEN_NOSTR;
    return item;
}

int QuenToLinuxNlsVal(int item) {
    if (item == QUEN_YESSTR) return LINUX_YESSTR;
    if (item == QUEN_NOSTR) return LINUX_NOSTR;
    return item;
}
