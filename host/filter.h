// The editor's filter plug-in interface on 32-bit Windows: the records the
// host and the plug-in share, as the host lays them out. Every member is 4
// bytes in the 32-bit build; every function pointer is cdecl (the compiler's
// default, so none carries a calling-convention keyword); strings are
// code page 932 `char *`.
#pragma once

#include <windows.h>

#include <cstddef>

typedef void *AVI_FILE_HANDLE;

// Records the plug-in never looks into.
struct PIXEL_YC;
struct PIXEL;
struct FRAME_STATUS;
struct FILTER_PROC_INFO;
typedef void (*MULTI_THREAD_FUNC)(int thread_id, int thread_num, void *param1, void *param2);

struct FILE_INFO {
  int flag;
  LPSTR name;
  int w;
  int h;
  int video_rate;  // frames per second = video_rate / video_scale
  int video_scale;
  int audio_rate;
  int audio_ch;
  int frame_n;
  DWORD video_decode_format;
  int video_decode_bit;  // bits per pixel of decoded frames; 32 with alpha
  int audio_n;
  int reserve[4];
};

struct SYS_INFO {
  int flag;
  LPSTR info;
  int filter_n;
  int min_w;
  int min_h;
  int max_w;
  int max_h;
  int max_frame;
  LPSTR edit_name;  // the edited file; null or empty when it has no name
  LPSTR project_name;
  LPSTR output_name;
  int vram_w;
  int vram_h;
  int vram_yc_size;
  int vram_line_size;
  HFONT hfont;
  int build;
  int reserve[2];
};

// The host's service table, all 80 slots in the host's order.
// clang-format off
struct EXFUNC {
  void (*get_ycp_ofs)(void *editp, int n, int ofs);
  void *(*get_ycp)(void *editp, int n);
  void *(*get_pixelp)(void *editp, int n);
  int (*get_audio)(void *editp, int n, void *buf);
  BOOL (*is_editing)(void *editp);
  BOOL (*is_saving)(void *editp);
  int (*get_frame)(void *editp);
  int (*get_frame_n)(void *editp);
  BOOL (*get_frame_size)(void *editp, int *w, int *h);
  int (*set_frame)(void *editp, int n);
  int (*set_frame_n)(void *editp, int n);
  BOOL (*copy_frame)(void *editp, int d, int s);
  BOOL (*copy_video)(void *editp, int d, int s);
  BOOL (*copy_audio)(void *editp, int d, int s);
  BOOL (*copy_clip)(HWND hwnd, void *editp, int n1, int n2);
  BOOL (*paste_clip)(HWND hwnd, void *editp, int n);
  BOOL (*get_frame_status)(void *editp, int n, FRAME_STATUS *fsp);
  BOOL (*set_frame_status)(void *editp, int n, FRAME_STATUS *fsp);
  BOOL (*is_saveframe)(void *editp, int n);
  BOOL (*is_keyframe)(void *editp, int n);
  BOOL (*is_recompress)(void *editp, int n);
  BOOL (*filter_window_update)(void *fp);
  BOOL (*is_filter_window_disp)(void *fp);
  BOOL (*get_file_info)(void *editp, FILE_INFO *fip);
  LPSTR (*get_config_name)(void *editp, int n);
  BOOL (*is_filter_active)(void *fp);
  BOOL (*get_pixel_filtered)(void *editp, int n, void *pixelp, int *w, int *h);
  int (*get_audio_filtered)(void *editp, int n, void *buf);
  BOOL (*get_select_frame)(void *editp, int *s, int *e);
  BOOL (*set_select_frame)(void *editp, int s, int e);
  BOOL (*rgb2yc)(PIXEL_YC *ycp, PIXEL *pixelp, int w);
  BOOL (*yc2rgb)(PIXEL *pixelp, PIXEL_YC *ycp, int w);
  BOOL (*dlg_get_load_name)(LPSTR name, LPSTR filter, LPSTR def);
  BOOL (*dlg_get_save_name)(LPSTR name, LPSTR filter, LPSTR def);
  int (*ini_load_int)(void *fp, LPSTR key, int n);
  int (*ini_save_int)(void *fp, LPSTR key, int n);
  BOOL (*ini_load_str)(void *fp, LPSTR key, LPSTR str, LPSTR def);
  BOOL (*ini_save_str)(void *fp, LPSTR key, LPSTR str);
  BOOL (*get_source_file_info)(void *editp, FILE_INFO *fip, int source_file_id);
  BOOL (*get_source_video_number)(void *editp, int n, int *source_file_id, int *source_video_number);
  BOOL (*get_sys_info)(void *editp, SYS_INFO *sip);
  void *(*get_filterp)(int filter_id);
  void *(*get_ycp_filtering)(void *fp, void *editp, int n, void *reserve);
  int (*get_audio_filtering)(void *fp, void *editp, int n, void *buf);
  BOOL (*set_ycp_filtering_cache_size)(void *fp, int w, int h, int d, int flag);
  void *(*get_ycp_filtering_cache)(void *fp, void *editp, int n);
  void *(*get_ycp_source_cache)(void *editp, int n, int ofs);
  void *(*get_disp_pixelp)(void *editp, DWORD format);
  BOOL (*get_pixel_source)(void *editp, int n, void *pixelp, DWORD format);
  BOOL (*get_pixel_filtered_ex)(void *editp, int n, void *pixelp, int *w, int *h, DWORD format);
  PIXEL_YC *(*get_ycp_filtering_cache_ex)(void *fp, void *editp, int n, int *w, int *h);
  BOOL (*exec_multi_thread_func)(MULTI_THREAD_FUNC func, void *param1, void *param2);
  PIXEL_YC *(*create_yc)(void);
  void (*delete_yc)(PIXEL_YC *ycp);
  BOOL (*load_image)(PIXEL_YC *ycp, LPSTR file, int *w, int *h, int flag);
  void (*resize_yc)(PIXEL_YC *ycp, int w, int h, PIXEL_YC *ycp_src, int sx, int sy, int sw, int sh);
  void (*copy_yc)(PIXEL_YC *ycp, int x, int y, PIXEL_YC *ycp_src, int sx, int sy, int sw, int sh,
                  int tr);
  void (*draw_text)(PIXEL_YC *ycp, int x, int y, LPSTR text, int r, int g, int b, int tr,
                    HFONT hfont, int *w, int *h);
  AVI_FILE_HANDLE (*avi_file_open)(LPSTR file, FILE_INFO *fip, int flag);
  void (*avi_file_close)(AVI_FILE_HANDLE afh);
  BOOL (*avi_file_read_video)(AVI_FILE_HANDLE afh, PIXEL_YC *ycp, int n);
  int (*avi_file_read_audio)(AVI_FILE_HANDLE afh, void *buf, int n);
  // Frame n decoded in the FILE_INFO decode format, valid until the next call.
  void *(*avi_file_get_video_pixelp)(AVI_FILE_HANDLE afh, int n);
  LPSTR (*get_avi_file_filter)(int type);
  int (*avi_file_read_audio_sample)(AVI_FILE_HANDLE afh, int start, int length, void *buf);
  int (*avi_file_set_audio_sample_rate)(AVI_FILE_HANDLE afh, int audio_rate, int audio_ch);
  BYTE *(*get_frame_status_table)(void *editp, int type);
  BOOL (*set_undo)(void *editp);
  BOOL (*add_menu_item)(void *fp, LPSTR name, HWND hwnd, int id, int def_key, int flag);
  BOOL (*edit_open)(void *editp, LPSTR file, int flag);
  BOOL (*edit_close)(void *editp);
  BOOL (*edit_output)(void *editp, LPSTR file, int flag, LPSTR type);
  BOOL (*set_config)(void *editp, int n, LPSTR name);
  int reserve[7];
};
// clang-format on

// The plug-in table. A callback's record is the host's own object, whose
// first 140 bytes have this layout and which goes on with private fields:
// use it only through the pointer the host passes, never copy or size it.
struct FILTER_DLL;
typedef FILTER_DLL FILTER;

// clang-format off
struct FILTER_DLL {
  int flag;
  int x;
  int y;
  char *name;
  int track_n;
  char **track_name;
  int *track_default;
  int *track_s;  // null: 0
  int *track_e;  // null: 256
  int check_n;
  char **check_name;
  int *check_default;
  BOOL (*func_proc)(FILTER *fp, FILTER_PROC_INFO *fpip);
  BOOL (*func_init)(FILTER *fp);
  BOOL (*func_exit)(FILTER *fp);
  BOOL (*func_update)(FILTER *fp, int status);
  BOOL (*func_WndProc)(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, void *editp,
                       FILTER *fp);
  int *track;  // filled by the host: current values
  int *check;  // filled by the host: current values
  void *ex_data_ptr;
  int ex_data_size;
  char *information;
  BOOL (*func_save_start)(FILTER *fp, int s, int e, void *editp);
  BOOL (*func_save_end)(FILTER *fp, void *editp);
  EXFUNC *exfunc;  // filled by the host
  HWND hwnd;       // filled by the host
  HINSTANCE dll_hinst;
  void *ex_data_def;
  BOOL (*func_is_saveframe)(FILTER *fp, void *editp, int saveno, int frame, int fps, int edit_flag,
                            int inter);
  BOOL (*func_project_load)(FILTER *fp, void *editp, void *data, int size);
  BOOL (*func_project_save)(FILTER *fp, void *editp, void *data, int *size);
  BOOL (*func_modify_title)(FILTER *fp, void *editp, int frame, LPSTR title, int max_title);
  char *dll_path;
  int reserve[2];
};
// clang-format on

#define FILTER_FLAG_ACTIVE 0x1
#define FILTER_FLAG_ALWAYS_ACTIVE 0x4
#define FILTER_FLAG_EX_INFORMATION 0x40000
#define FILTER_FLAG_NO_CONFIG 0x100000
#define FILTER_FLAG_IMPORT 0x10000000
#define FILTER_FLAG_EXPORT 0x20000000

#define WM_FILTER_INIT (WM_USER + 103)
#define WM_FILTER_EXIT (WM_USER + 104)
#define WM_FILTER_IMPORT (WM_USER + 107)
#define WM_FILTER_EXPORT (WM_USER + 108)

#define AVI_FILE_OPEN_FLAG_VIDEO_ONLY 0x10
#define AVI_FILE_OPEN_FLAG_AUDIO_ONLY 0x20
#define AVI_FILE_OPEN_FLAG_ONLY_YUY2 0x10000
#define AVI_FILE_OPEN_FLAG_ONLY_RGB24 0x20000
#define AVI_FILE_OPEN_FLAG_ONLY_RGB32 0x40000

#define SYS_INFO_FLAG_EDIT 1
#define FILE_INFO_FLAG_VIDEO 1
#define FILE_INFO_FLAG_AUDIO 2

// The host's layout holds in the 32-bit build only: there every member is 4
// bytes. (Natively pointers are 8 bytes, and the records are ours alone.)
#define VANTREL_HOST_LAYOUT(record, bytes) \
  static_assert(sizeof(void *) != 4 || sizeof(record) == (bytes), #record " size")
#define VANTREL_HOST_OFFSET(record, member, offset)                          \
  static_assert(sizeof(void *) != 4 || offsetof(record, member) == (offset), \
                #record "::" #member " offset")

VANTREL_HOST_LAYOUT(FILTER_DLL, 140);
VANTREL_HOST_LAYOUT(EXFUNC, 320);
VANTREL_HOST_LAYOUT(SYS_INFO, 76);
VANTREL_HOST_LAYOUT(FILE_INFO, 64);

VANTREL_HOST_OFFSET(FILTER_DLL, name, 12);
VANTREL_HOST_OFFSET(FILTER_DLL, track_n, 16);
VANTREL_HOST_OFFSET(FILTER_DLL, check_n, 36);
VANTREL_HOST_OFFSET(FILTER_DLL, func_WndProc, 64);
VANTREL_HOST_OFFSET(FILTER_DLL, track, 68);
VANTREL_HOST_OFFSET(FILTER_DLL, check, 72);
VANTREL_HOST_OFFSET(FILTER_DLL, information, 84);
VANTREL_HOST_OFFSET(FILTER_DLL, exfunc, 96);
VANTREL_HOST_OFFSET(FILTER_DLL, hwnd, 100);
VANTREL_HOST_OFFSET(FILTER_DLL, dll_path, 128);
VANTREL_HOST_OFFSET(EXFUNC, is_editing, 16);
VANTREL_HOST_OFFSET(EXFUNC, get_select_frame, 112);
VANTREL_HOST_OFFSET(EXFUNC, dlg_get_save_name, 132);
VANTREL_HOST_OFFSET(EXFUNC, get_sys_info, 160);
VANTREL_HOST_OFFSET(EXFUNC, avi_file_open, 232);
VANTREL_HOST_OFFSET(EXFUNC, avi_file_close, 236);
VANTREL_HOST_OFFSET(EXFUNC, avi_file_get_video_pixelp, 248);
VANTREL_HOST_OFFSET(EXFUNC, set_config, 288);
VANTREL_HOST_OFFSET(SYS_INFO, edit_name, 32);
VANTREL_HOST_OFFSET(SYS_INFO, build, 64);
VANTREL_HOST_OFFSET(FILE_INFO, w, 8);
VANTREL_HOST_OFFSET(FILE_INFO, h, 12);
VANTREL_HOST_OFFSET(FILE_INFO, video_rate, 16);
VANTREL_HOST_OFFSET(FILE_INFO, video_scale, 20);
VANTREL_HOST_OFFSET(FILE_INFO, frame_n, 32);
VANTREL_HOST_OFFSET(FILE_INFO, video_decode_bit, 40);
