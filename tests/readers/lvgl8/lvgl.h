/* LVGL 8's image descriptor as its documentation gives it (lv_img_buf.h):
 * only what a descriptor of an indexed image names. */
#include <stdint.h>

enum {
    LV_IMG_CF_INDEXED_1BIT = 7,
    LV_IMG_CF_INDEXED_2BIT = 8,
    LV_IMG_CF_INDEXED_4BIT = 9,
    LV_IMG_CF_INDEXED_8BIT = 10
};

typedef struct {
    uint32_t cf : 5;
    uint32_t always_zero : 3;
    uint32_t reserved : 2;
    uint32_t w : 11;
    uint32_t h : 11;
} lv_img_header_t;

typedef struct {
    lv_img_header_t header;
    uint32_t data_size;
    const uint8_t* data;
} lv_img_dsc_t;
