/* The plug-in record both MPEG plug-ins hand to the host, and their three
 * exported entry points.  The host reads the record by position, so every
 * slot's offset is fixed and pinned below. */
#ifndef GUPLUGIN_H
#define GUPLUGIN_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define GU_PLUGIN_SYSTEM_VERSION 1007
#define GU_PLUGIN_SUPPORTED_VERSION 1003
#define GU_PLUGIN_SONG_INFO_MASK 0x0e00083fL
/* Slots run from 0 to 51, so slot 51 starts at byte 408 and the record ends at byte 416. The union
   counts as one slot and reserved5 as seven. */
#define GU_PLUGIN_NUM_SLOTS 52

/* Named here only because the record passes pointers to them, so a user of this header needs
   neither definition. */
struct guSongInfoV2;
struct guOptions;

/* Each member is a pointer or a long, all eight bytes wide, so the slots follow one another
   without padding. A member that is inserted, removed or moved shifts every slot after it; the
   reserved members keep their places for that reason. From slot 12 on, every callback except
   is_supported takes the instance as its first argument. */
typedef struct guPluginRec {
    void *reserved0;                                               /* 0 */
    void *reserved1;                                               /* 1 */
    const char *plugin_id;                                         /* 2 */
    const char *plugin_name;                                       /* 3 */
    long host_value1;                                              /* 4 */
    long host_value2;                                              /* 5 */
    void *reserved2;                                               /* 6 */
    int (*init)(void);                                             /* 7 */
    int (*free)(void);                                             /* 8 */
    const char *description;                                       /* 9 */
    const char *about;                                             /* 10 */
    void *(*init_instance)(void);                                  /* 11 */
    int (*free_instance)(void *instance);                          /* 12 */
    struct guOptions *(*init_options)(void *instance, const char *language); /* 13 */
    int (*free_options)(void *instance, struct guOptions *options); /* 14 */
    void *reserved3;                                               /* 15 */
    const char *const *file_type_list;                             /* 16 */
    const char *const *file_desc_list;                             /* 17 */
    const char *const *file_filter_list;                           /* 18 */
    int (*is_supported)(const char *path);                         /* 19 */
    int (*set_file_type)(void *instance, int index);               /* 20 */
    int (*get_file_type)(void *instance);                          /* 21 */
    long song_info_mask;                                           /* 22 */
    int (*set_song_info)(void *instance, struct guSongInfoV2 *info); /* 23 */
    int (*get_song_info)(void *instance, struct guSongInfoV2 *info); /* 24 */
    const char *(*get_best_suffix)(void *instance);                /* 25 */
    /* Seven pointers fill bytes 208 to 263, which puts set_sample_bit at byte 264, or 8 * 33.
       Another array length would move all the slots behind it. */
    void *reserved5[7];                                            /* 26-32 */
    int (*set_sample_bit)(void *instance, int bits);               /* 33 */
    int (*get_sample_bit)(void *instance, int *bits);              /* 34 */
    int (*set_channel)(void *instance, int channels);              /* 35 */
    int (*get_channel)(void *instance, int *channels);             /* 36 */
    int (*set_sample_rate)(void *instance, double rate);           /* 37 */
    int (*get_sample_rate)(void *instance, double *rate);          /* 38 */
    int (*set_other_info)(void *instance, const char *id, void *data); /* 39 */
    int (*get_other_info)(void *instance, const char *id, void *data); /* 40 */
    int (*open)(void *instance, const char *filename);             /* 41 */
    int (*close)(void *instance);                                  /* 42 */
    int (*get_state)(void *instance);                              /* 43 */
    long (*get_current_position)(void *instance);                  /* 44 */
    int (*stop)(void *instance);                                   /* 45 */
    int (*pause)(void *instance);                                  /* 46 */
    int (*restart)(void *instance);                                /* 47 */
    /* Both pointers lie in the same eight bytes, so a record can offer reading or writing but not
       both: setting one replaces the other. The union has no name, so its members are reached as
       if they were the record's own. */
    union {                                                        /* 48 */
        long (*read)(void *instance, void *buf, long n);
        long (*write)(void *instance, const void *buf, long n);
    };
    int (*seek)(void *instance, long position);                    /* 49 */
    long (*get_total_length)(void *instance);                      /* 50 */
    void *reserved4;                                               /* 51 */
} guPluginRec;

/* The three entry points the host binds by name. */
int guPluginSystemVersion(void);
int guPluginSupportedVersion(void);
/* The result points to a const record, so the caller gets it for reading and not for filling in
   slots. */
const guPluginRec *guGetPluginRec(void);

/* Pointer types for entry points looked up at run time; the two version functions share one type
   because their signatures agree. Nothing ties these types to the prototypes above, so a changed
   signature has to be changed in both places. */
typedef int (*guPluginVersionFunc)(void);
typedef const guPluginRec *(*guGetPluginRecFunc)(void);

#ifdef __cplusplus
}

/* Compares a member's byte offset with its slot number, so open in slot 41 must lie at byte 328.
   The checks stand in the C++ branch and therefore run only when a C++ source includes this
   header. */
#define GU_PLUGIN_SLOT(member, slot) \
    static_assert(offsetof(guPluginRec, member) == 8 * (slot), #member " is not at its slot")
/* The factor 8 in the other checks rests on this. Where long has four bytes, as on 64-bit Windows,
   compilation stops here. */
static_assert(sizeof(void *) == 8 && sizeof(long) == 8, "slots are 8 bytes wide");
/* Catches a member added behind slot 51, which would leave every offset check satisfied. */
static_assert(sizeof(guPluginRec) == 8 * GU_PLUGIN_NUM_SLOTS, "guPluginRec holds 52 slots");
GU_PLUGIN_SLOT(reserved0, 0);
GU_PLUGIN_SLOT(reserved1, 1);
GU_PLUGIN_SLOT(plugin_id, 2);
GU_PLUGIN_SLOT(plugin_name, 3);
GU_PLUGIN_SLOT(host_value1, 4);
GU_PLUGIN_SLOT(host_value2, 5);
GU_PLUGIN_SLOT(reserved2, 6);
GU_PLUGIN_SLOT(init, 7);
GU_PLUGIN_SLOT(free, 8);
GU_PLUGIN_SLOT(description, 9);
GU_PLUGIN_SLOT(about, 10);
GU_PLUGIN_SLOT(init_instance, 11);
GU_PLUGIN_SLOT(free_instance, 12);
GU_PLUGIN_SLOT(init_options, 13);
GU_PLUGIN_SLOT(free_options, 14);
GU_PLUGIN_SLOT(reserved3, 15);
GU_PLUGIN_SLOT(file_type_list, 16);
GU_PLUGIN_SLOT(file_desc_list, 17);
GU_PLUGIN_SLOT(file_filter_list, 18);
GU_PLUGIN_SLOT(is_supported, 19);
GU_PLUGIN_SLOT(set_file_type, 20);
GU_PLUGIN_SLOT(get_file_type, 21);
GU_PLUGIN_SLOT(song_info_mask, 22);
GU_PLUGIN_SLOT(set_song_info, 23);
GU_PLUGIN_SLOT(get_song_info, 24);
GU_PLUGIN_SLOT(get_best_suffix, 25);
GU_PLUGIN_SLOT(reserved5, 26);
/* The step from 26 to 33 checks the length of reserved5 as well. */
GU_PLUGIN_SLOT(set_sample_bit, 33);
GU_PLUGIN_SLOT(get_sample_bit, 34);
GU_PLUGIN_SLOT(set_channel, 35);
GU_PLUGIN_SLOT(get_channel, 36);
GU_PLUGIN_SLOT(set_sample_rate, 37);
GU_PLUGIN_SLOT(get_sample_rate, 38);
GU_PLUGIN_SLOT(set_other_info, 39);
GU_PLUGIN_SLOT(get_other_info, 40);
GU_PLUGIN_SLOT(open, 41);
GU_PLUGIN_SLOT(close, 42);
GU_PLUGIN_SLOT(get_state, 43);
GU_PLUGIN_SLOT(get_current_position, 44);
GU_PLUGIN_SLOT(stop, 45);
GU_PLUGIN_SLOT(pause, 46);
GU_PLUGIN_SLOT(restart, 47);
/* The same slot for read and write confirms that they still share the union. */
GU_PLUGIN_SLOT(read, 48);
GU_PLUGIN_SLOT(write, 48);
GU_PLUGIN_SLOT(seek, 49);
GU_PLUGIN_SLOT(get_total_length, 50);
GU_PLUGIN_SLOT(reserved4, 51);
#undef GU_PLUGIN_SLOT
#endif

#endif
