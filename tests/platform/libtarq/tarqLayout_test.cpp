// Record layouts by byte offset, as the callers read them.
#include <gtest/gtest.h>

#include <cstddef>

#include "tarq.h"

TEST(TarqLayout, RecordOffsetsAndSizes) {
    struct Field {
        const char* what;
        size_t got, want;
    } fields[] = {
        {"dirent size", sizeof(tarq_direntx_t), 272},
        {"dirent type", offsetof(tarq_direntx_t, d_type), 6},
        {"dirent inode", offsetof(tarq_direntx_t, d_ino), 8},
        {"dirent generation", offsetof(tarq_direntx_t, d_gen), 12},
        {"dirent name", offsetof(tarq_direntx_t, d_name), 16},
        {"iattr size", sizeof(tarq_iattr_t), 112},
        {"iattr alignment", alignof(tarq_iattr_t), 4},
        {"iattr uid", offsetof(tarq_iattr_t, ia_uid), 16},
        {"iattr gid", offsetof(tarq_iattr_t, ia_gid), 20},
        {"iattr inode", offsetof(tarq_iattr_t, ia_inode), 24},
        {"iattr generation", offsetof(tarq_iattr_t, ia_gen), 28},
        {"iattr flags", offsetof(tarq_iattr_t, ia_flags), 34},
        {"iattr size field", offsetof(tarq_iattr_t, ia_size), 44},
        {"iattr blocks", offsetof(tarq_iattr_t, ia_blocks), 52},
        {"iattr atime", offsetof(tarq_iattr_t, ia_atime), 60},
        {"iattr mtime", offsetof(tarq_iattr_t, ia_mtime), 68},
        {"iattr fileset", offsetof(tarq_iattr_t, ia_filesetid), 96},
        {"iattr pool", offsetof(tarq_iattr_t, ia_poolid), 100},
        {"iattr time width", sizeof(tarq_time_t), 8},
        {"pool entry size", sizeof(tarq_statfspool_t), 88},
        {"pool total blocks", offsetof(tarq_statfspool_t, f_blocks), 0},
        {"pool free blocks", offsetof(tarq_statfspool_t, f_bfree), 8},
        {"pool block size", offsetof(tarq_statfspool_t, f_bsize), 40},
        {"pool id", offsetof(tarq_statfspool_t, f_poolid), 48},
        {"pool flags", offsetof(tarq_statfspool_t, f_flags), 56},
        {"fcntl header", sizeof(tarq_fcntl_header_t), 16},
        {"fcntl error offset", offsetof(tarq_fcntl_header_t, errorOffset), 8},
        {"replication hint", sizeof(tarq_set_replication_t), 40},
        {"replication meta", offsetof(tarq_set_replication_t, metaReplicas), 8},
        {"replication data", offsetof(tarq_set_replication_t, dataReplicas), 16},
        {"replication reason", offsetof(tarq_set_replication_t, errReason), 24},
        {"pool hint reason", offsetof(tarq_set_storage_pool_t, errReason), 8},
        {"pool hint name", offsetof(tarq_set_storage_pool_t, name), 24},
        {"restripe hint", sizeof(tarq_restripe_t), 32},
        {"restripe options", offsetof(tarq_restripe_t, options), 8},
        {"restripe reason", offsetof(tarq_restripe_t, errReason), 12},
    };
    for (const Field& f : fields) EXPECT_EQ(f.got, f.want) << f.what;
    EXPECT_EQ(sizeof(tarq_ino_t), 4u);
    EXPECT_EQ(TARQ_DE_DIR, 4);
    EXPECT_EQ(TARQ_DE_REG, 8);
    EXPECT_EQ(TARQ_IAFLAG_ILLPLACED, 0x100);
    EXPECT_EQ(TARQ_IAFLAG_METAREPLICATED, 0x200);
    EXPECT_EQ(TARQ_IAFLAG_DATAREPLICATED, 0x400);
    EXPECT_EQ(TARQ_IAFLAG_ILLREPLICATED, 0x1000);
}
