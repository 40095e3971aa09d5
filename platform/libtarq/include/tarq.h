/*
 * tarq.h - the TARQ file system application interface (libtarq.so).
 *
 * File system handles, stat, inode scans with attribute records, directory
 * reads by inode number, storage-pool statistics and names, and the
 * file-control call that changes a file's storage pool and replication.
 *
 * Every call fails with a non-zero (or NULL) result and the reason in errno.
 *
 * This implementation serves an ordinary Linux directory tree: see the
 * section "Running without a TARQ installation" of the README for the
 * configuration file (TARQ_CONFIG), the zero-configuration default, the
 * request journal (TARQ_JOURNAL) and fault injection.
 *
 * The library maps its error numbers through TARQErrno and
 * TARQToSystemErrno and sends its trace texts (configuration "trace on") to
 * ktrace; a program that exports its own functions of these names is
 * bound to them.
 *
 * Records are laid out for x86_64 exactly as for 32-bit x86: the 64-bit
 * fields of the attribute record are only 4-byte aligned. Times are 64-bit
 * seconds since the epoch (tarq_time_t).
 */
#ifndef TARQ_H
#define TARQ_H

#include <stddef.h>
#include <stdint.h>
#include <sys/stat.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t tarq_ino_t; /* inode number as carried by the records */
typedef uint32_t tarq_gen_t; /* inode generation */
typedef int64_t tarq_time_t; /* seconds since the epoch, UTC */

typedef struct tarq_fssnap_handle tarq_fssnap_handle_t; /* file system handle */
typedef struct tarq_fssnap_id tarq_fssnap_id_t;         /* snapshot id (unused) */
typedef struct tarq_iscan tarq_iscan_t;                 /* inode scan */
typedef struct tarq_ifile tarq_ifile_t;                 /* directory opened by inode */

/* Entry types of tarq_direntx_t.d_type (the Linux DT_ values). */
#define TARQ_DE_UNKNOWN 0
#define TARQ_DE_FIFO 1
#define TARQ_DE_CHR 2
#define TARQ_DE_DIR 4
#define TARQ_DE_BLK 6
#define TARQ_DE_REG 8
#define TARQ_DE_LNK 10
#define TARQ_DE_SOCK 12

/* Directory entry, 272 bytes. */
typedef struct tarq_direntx {
    uint16_t d_version; /*  0: record version (1) */
    uint16_t d_reclen;  /*  2: record length (272) */
    uint16_t d_namelen; /*  4: length of d_name without the NUL */
    uint16_t d_type;    /*  6: TARQ_DE_* */
    tarq_ino_t d_ino;   /*  8 */
    tarq_gen_t d_gen;   /* 12 */
    char d_name[256];   /* 16: NUL-terminated */
} tarq_direntx_t;

/* Flag word bits of tarq_iattr_t.ia_flags. */
#define TARQ_IAFLAG_ILLPLACED 0x0100      /* data not in the file's assigned pool */
#define TARQ_IAFLAG_METAREPLICATED 0x0200 /* metadata kept in two replicas */
#define TARQ_IAFLAG_DATAREPLICATED 0x0400 /* data kept in two replicas */
#define TARQ_IAFLAG_ILLREPLICATED 0x1000  /* replicas not as the file's settings ask */
/*
 * How ia_gen was read: from the file system's handle (neither bit), derived
 * from the file's birth time where the file system gives no handles, or not
 * at all: the file system gives the file no generation (ia_gen is then 0,
 * which tells nothing about the file).
 */
#define TARQ_IAFLAG_GEN_DERIVED 0x2000
#define TARQ_IAFLAG_NO_GEN 0x4000

/*
 * Attribute record, 112 bytes, 4-byte aligned: read its 64-bit fields by
 * value (a reference or pointer to one is misaligned).
 */
#pragma pack(push, 4)
typedef struct tarq_iattr {
    uint16_t ia_version;      /*   0: record version (1) */
    uint16_t ia_reclen;       /*   2: record length (112) */
    uint32_t ia_mode;         /*   4: st_mode */
    uint32_t ia_nlink;        /*   8 */
    uint32_t ia_blocksize;    /*  12: preferred I/O size */
    uint32_t ia_uid;          /*  16 */
    uint32_t ia_gid;          /*  20 */
    tarq_ino_t ia_inode;      /*  24 */
    tarq_gen_t ia_gen;        /*  28 */
    uint8_t ia_datareplicas;  /*  32: data replica count (1 or 2) */
    uint8_t ia_metareplicas;  /*  33: metadata replica count (1 or 2) */
    uint16_t ia_flags;        /*  34: TARQ_IAFLAG_* */
    uint32_t ia_rdev;         /*  36 */
    uint32_t ia_reserved0;    /*  40 */
    uint64_t ia_size;         /*  44: size in bytes */
    uint64_t ia_blocks;       /*  52: 512-byte blocks allocated */
    tarq_time_t ia_atime;     /*  60 */
    tarq_time_t ia_mtime;     /*  68 */
    tarq_time_t ia_ctime;     /*  76 */
    uint32_t ia_atime_nsec;   /*  84 */
    uint32_t ia_mtime_nsec;   /*  88 */
    uint32_t ia_ctime_nsec;   /*  92 */
    uint32_t ia_filesetid;    /*  96 */
    uint32_t ia_poolid;       /* 100 */
    uint32_t ia_reserved1[2]; /* 104 */
} tarq_iattr_t;
#pragma pack(pop)

/* Storage-pool statistics entry, 88 bytes. */
#define TARQ_POOL_DATA 0x1 /* f_flags: the pool holds file data */
typedef struct tarq_statfspool {
    uint64_t f_blocks;       /*  0: total blocks */
    uint64_t f_bfree;        /*  8: free blocks */
    uint64_t f_files;        /* 16: regular files known in the pool (0 if not counted) */
    uint64_t f_reserved0;    /* 24 */
    uint64_t f_fsid;         /* 32: device number of the file system */
    int32_t f_bsize;         /* 40: block size in bytes */
    int32_t f_maxreplicas;   /* 44: failure groups (largest replica count) */
    int32_t f_poolid;        /* 48 */
    int32_t f_reserved1;     /* 52 */
    uint32_t f_flags;        /* 56: TARQ_POOL_* */
    uint32_t f_reserved2[7]; /* 60 */
} tarq_statfspool_t;

/*
 * File-control request (tarq_fcntl): a header followed by hints, all made
 * of 32-bit integers in the machine's byte order.
 */
#define TARQ_FCNTL_VERSION 1
#define TARQ_FCNTL_MAX_LENGTH 4096
#define TARQ_HINT_SET_REPLICATION 2005
#define TARQ_HINT_SET_STORAGE_POOL 2006
#define TARQ_HINT_RESTRIPE 2007

#define TARQ_RESTRIPE_REPLICATION 2 /* restripe options */
#define TARQ_RESTRIPE_POOL 4

typedef struct tarq_fcntl_header {
    int32_t totalLength; /*  0: header plus hints */
    int32_t version;     /*  4: TARQ_FCNTL_VERSION */
    int32_t errorOffset; /*  8: set on failure: byte offset of the failing part */
    int32_t reserved;    /* 12 */
} tarq_fcntl_header_t;

typedef struct tarq_set_replication {
    int32_t length;       /*  0: 40 */
    int32_t code;         /*  4: TARQ_HINT_SET_REPLICATION */
    int32_t metaReplicas; /*  8: 0 leaves it unchanged */
    int32_t metaMax;      /* 12 */
    int32_t dataReplicas; /* 16: 0 leaves it unchanged */
    int32_t dataMax;      /* 20 */
    int32_t errReason;    /* 24: set on failure */
    int32_t errValue1;    /* 28 */
    int32_t errValue2;    /* 32 */
    int32_t reserved;     /* 36 */
} tarq_set_replication_t;

typedef struct tarq_set_storage_pool {
    int32_t length;    /*  0: 24 + ((name length + 8) & ~7) */
    int32_t code;      /*  4: TARQ_HINT_SET_STORAGE_POOL */
    int32_t errReason; /*  8 */
    int32_t errValue1; /* 12 */
    int32_t errValue2; /* 16 */
    int32_t reserved;  /* 20 */
    char name[8];      /* 24: NUL-terminated, zero-padded to length */
} tarq_set_storage_pool_t;

typedef struct tarq_restripe {
    int32_t length;      /*  0: 32 */
    int32_t code;        /*  4: TARQ_HINT_RESTRIPE */
    int32_t options;     /*  8: TARQ_RESTRIPE_* */
    int32_t errReason;   /* 12 */
    int32_t errValue1;   /* 16 */
    int32_t errValue2;   /* 20 */
    int32_t reserved[2]; /* 24 */
} tarq_restripe_t;

/* Reasons a hint fails with (errReason). */
#define TARQ_REASON_META_REPLICAS 1 /* values: given, largest allowed */
#define TARQ_REASON_META_MAX 2
#define TARQ_REASON_DATA_REPLICAS 3
#define TARQ_REASON_DATA_MAX 4
#define TARQ_REASON_NONZERO_LENGTH 5
#define TARQ_REASON_POOL_FAILURE_GROUPS 6
#define TARQ_REASON_BAD_POOL_NAME 7
#define TARQ_REASON_FILE_NOT_IN_POOL 8
#define TARQ_REASON_DIR_NOT_IN_POOL 9
#define TARQ_REASON_LINK_NOT_IN_POOL 10
#define TARQ_REASON_SYSFILE_NOT_IN_POOL 11
#define TARQ_REASON_NO_POOLS 12
#define TARQ_REASON_POOL_CHANGE_DENIED 13
#define TARQ_REASON_FAILURE_GROUPS 14
#define TARQ_REASON_REPLICA_SPACE 15
#define TARQ_REASON_BALANCE_SPACE 16
#define TARQ_REASON_DISKS_DOWN 17
#define TARQ_REASON_REPLICAS_DELETED 18

/* File system handles. snapName must be NULL (no snapshots). */
tarq_fssnap_handle_t* tarq_get_fssnaphandle_by_name(const char* fsName, const char* snapName);
tarq_fssnap_handle_t* tarq_get_fssnaphandle_by_path(const char* pathName);
const char* tarq_get_pathname_from_fssnaphandle(tarq_fssnap_handle_t* fsHandle);
void tarq_free_fssnaphandle(tarq_fssnap_handle_t* fsHandle);

/* stat of a path inside a TARQ file system (follows symbolic links). */
int tarq_stat(const char* pathName, struct stat64* buffer);

/*
 * Inode scan. prevSnapId must be NULL; maxIno, when given, receives the
 * largest inode number a scan can return.
 * tarq_next_inode gives the record of the first inode at or after the
 * scan's position (tarq_seek_inode), below termIno unless it is 0, and NULL
 * at the end. The record stays valid until the next call on the scan.
 */
tarq_iscan_t* tarq_open_inodescan(tarq_fssnap_handle_t* fsHandle,
                                  const tarq_fssnap_id_t* prevSnapId, tarq_ino_t* maxIno);
void tarq_close_inodescan(tarq_iscan_t* iscan);
int tarq_seek_inode(tarq_iscan_t* iscan, tarq_ino_t ino);
int tarq_next_inode(tarq_iscan_t* iscan, tarq_ino_t termIno, const tarq_iattr_t** iattr);
int tarq_igetstoragepool(tarq_iscan_t* iscan, unsigned int poolId, char* buffer, int bufferSize);
int tarq_igetfilesetname(tarq_iscan_t* iscan, unsigned int filesetId, char* buffer, int bufferSize);

/*
 * Not among the platform library's own calls: the directories an inode
 * scan keeps open (one descriptor each) to read the files in them, 1 to
 * TARQ_ISCAN_DIRS_MAX (the default). Fewer cost a lookup of the directory
 * more often; a caller with many scans at once bounds its descriptors so.
 * The scan's thread's directory being read (tarq_iopen) is used besides.
 * 0, or -1 with EINVAL for a count out of range.
 */
#define TARQ_ISCAN_DIRS_MAX 16
int tarq_set_inodescan_dirs(tarq_iscan_t* iscan, unsigned int dirs);

/*
 * Directories by inode number. openFlags must be 0; iattr and symlink are
 * reserved (NULL). tarq_ireaddir gives each entry ("." and ".." included)
 * and NULL at the end; the entry stays valid until the next call.
 */
tarq_ifile_t* tarq_iopen(tarq_fssnap_handle_t* fsHandle, tarq_ino_t ino, int openFlags,
                         const tarq_iattr_t* iattr, const char* symlink);
int tarq_ireaddir(tarq_ifile_t* idir, const tarq_direntx_t** dirent);
void tarq_iclose(tarq_ifile_t* ifile);

/*
 * Storage pools of the file system that holds pathName. tarq_statfspool
 * reports the pools whose id is *poolIdP or above (0: all): with no buffer
 * it only sets *nPoolsP; with a buffer of bufferBytes (room for *nPoolsP
 * entries) it fills it and sets *nPoolsP to the number filled; a buffer
 * too small fails with ENOSPC and *nPoolsP set to the number needed.
 * options must be 0.
 */
int tarq_statfspool(const char* pathName, uint32_t* poolIdP, unsigned int options, int* nPoolsP,
                    tarq_statfspool_t* statfsbufP, int bufferBytes);
int tarq_getpoolname(const char* pathName, uint32_t poolId, char* buffer, int bufferSize);

/*
 * File control on an open descriptor: the request is checked whole before
 * anything changes. On failure the header's errorOffset and the failing
 * hints' errReason and values are filled.
 */
int tarq_fcntl(int fd, void* fcntlArg);

#ifdef __cplusplus
} /* extern "C" */

/* 64-bit byte reversal (the two 32-bit halves exchanged, each byte-reversed). */
unsigned long long _asm_swap64(unsigned long long value);

static_assert(sizeof(tarq_direntx_t) == 272, "tarq_direntx_t layout");
static_assert(offsetof(tarq_direntx_t, d_type) == 6, "tarq_direntx_t layout");
static_assert(offsetof(tarq_direntx_t, d_ino) == 8, "tarq_direntx_t layout");
static_assert(offsetof(tarq_direntx_t, d_gen) == 12, "tarq_direntx_t layout");
static_assert(offsetof(tarq_direntx_t, d_name) == 16, "tarq_direntx_t layout");
static_assert(sizeof(tarq_iattr_t) == 112 && alignof(tarq_iattr_t) == 4, "tarq_iattr_t layout");
static_assert(offsetof(tarq_iattr_t, ia_uid) == 16, "tarq_iattr_t layout");
static_assert(offsetof(tarq_iattr_t, ia_gid) == 20, "tarq_iattr_t layout");
static_assert(offsetof(tarq_iattr_t, ia_inode) == 24, "tarq_iattr_t layout");
static_assert(offsetof(tarq_iattr_t, ia_gen) == 28, "tarq_iattr_t layout");
static_assert(offsetof(tarq_iattr_t, ia_flags) == 34, "tarq_iattr_t layout");
static_assert(offsetof(tarq_iattr_t, ia_size) == 44, "tarq_iattr_t layout");
static_assert(offsetof(tarq_iattr_t, ia_blocks) == 52, "tarq_iattr_t layout");
static_assert(offsetof(tarq_iattr_t, ia_atime) == 60, "tarq_iattr_t layout");
static_assert(offsetof(tarq_iattr_t, ia_mtime) == 68, "tarq_iattr_t layout");
static_assert(offsetof(tarq_iattr_t, ia_filesetid) == 96, "tarq_iattr_t layout");
static_assert(offsetof(tarq_iattr_t, ia_poolid) == 100, "tarq_iattr_t layout");
static_assert(sizeof(tarq_statfspool_t) == 88, "tarq_statfspool_t layout");
static_assert(offsetof(tarq_statfspool_t, f_bfree) == 8, "tarq_statfspool_t layout");
static_assert(offsetof(tarq_statfspool_t, f_bsize) == 40, "tarq_statfspool_t layout");
static_assert(offsetof(tarq_statfspool_t, f_poolid) == 48, "tarq_statfspool_t layout");
static_assert(offsetof(tarq_statfspool_t, f_flags) == 56, "tarq_statfspool_t layout");
static_assert(sizeof(tarq_fcntl_header_t) == 16, "tarq_fcntl_header_t layout");
static_assert(offsetof(tarq_fcntl_header_t, errorOffset) == 8, "tarq_fcntl_header_t layout");
static_assert(sizeof(tarq_set_replication_t) == 40, "tarq_set_replication_t layout");
static_assert(offsetof(tarq_set_replication_t, errReason) == 24, "tarq_set_replication_t layout");
static_assert(offsetof(tarq_set_storage_pool_t, errReason) == 8, "tarq_set_storage_pool_t layout");
static_assert(offsetof(tarq_set_storage_pool_t, name) == 24, "tarq_set_storage_pool_t layout");
static_assert(sizeof(tarq_restripe_t) == 32, "tarq_restripe_t layout");
static_assert(offsetof(tarq_restripe_t, options) == 8, "tarq_restripe_t layout");
static_assert(offsetof(tarq_restripe_t, errReason) == 12, "tarq_restripe_t layout");
#endif /* __cplusplus */

#endif /* TARQ_H */
