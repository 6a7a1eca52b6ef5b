// What the files of the browser backend share with each other, and the
// JavaScript glue (js/*.js, one file per service) each of them calls. The
// game never includes this (it sees only platform.h).
#pragma once

#include <cstdint>

#include "platform/platform.h"

extern "C" {
// js/window.js: the page, the frame, the clock, the settings folder.
void web_start();
void web_end();
double web_now();                              // the page's clock, in milliseconds
double web_frame_time();                       // the display frame the page is in
void web_wait_for_display();                   // until the next display frame (yields)
void web_yield();                              // lets the browser run its tasks (yields)
void web_frame_shown(int pass);                // a pass's picture is finished
void web_hold();                               // shows the frame and runs no more passes
int web_option(const char* name, int absent);  // a test option of the page
uint32_t web_random_seed();
int web_full_screen();  // 1 while the page is in full screen
void web_want_full_screen(int full);
void web_toggle_full_screen();  // the page's, at once (the browser may refuse)
void web_set_fit_scaling(int fit);
int web_take_fit_toggles();  // F10 presses since the last call
// The pause key (P), Pause, a pad's pause button (Start), the page hidden or
// losing the focus, since the last call; a lost focus wins over a toggle
int web_take_pause_request();
int web_save_picture(const char* path);  // the canvas as a PNG file
// Escape is ending the game: 1 when the player said so (Escape again);
// else the page asks, and web_asking is 1 until the player answers.
int web_confirm_end();
int web_asking();

// js/graphics.js: the canvas.
int web_drawing();  // how the page draws: 0 in memory, 1 a canvas call a picture, 2 WebGL
void web_canvas_size(int* width, int* height);
// The frame drawn in memory, put on the canvas as it is shown (null: none),
// its rows still to be made black then made so.
void web_set_frame(const uint32_t* pixels, int width, int height, uint8_t* cleared);
// A text's coverage in a font: its size (width, height, and how far right
// of its left edge it begins), then its pixels, one byte each, row by row.
void web_text_size(int font, const char* text, int* measured);
void web_text_coverage(int font, const char* text, uint8_t* coverage, int width, int height);
int web_make_texture(const uint8_t* rgba, int width, int height, int hasTransparency);
void web_clear();
void web_flush_drawing();  // the frame is finished: its gathered draws are drawn
void web_draw_image(int texture, int sx, int sy, int sw, int sh, double dx, double dy, double dw,
                    double dh, double angle, int mirror, int mode, int strength, int opaque);
void web_fill_box(int x, int y, int width, int height, uint32_t rgb, int mode, int strength,
                  int filled);
int web_make_font(int size, int bold, int italic);
void web_draw_text(int font, int x, int y, const char* text, uint32_t rgb, int mode, int strength);
int web_font_line_skip(int font);
int web_text_width(int font, const char* text);  // in pixels, as drawn

// js/audio.js: Web Audio, unlocked by the page's first key press or click.
int web_audio_start();
void web_audio_end();
int web_make_sound(const int16_t* samples, int frames, int channels, int rate, int plays);
void web_play_sound(int sound, int loop);
int web_make_music(const uint8_t* bytes, int size);
void web_start_music(int music, int loop);  // -1 stops the music
void web_pause_music(int paused);
void web_set_volume(int music, int percent);  // the music's or the effects' bus, 0..100
void web_beep();

// js/input.js: the keyboard and the game pads.
void web_input_start();
void web_input_end();
void web_input_new_round();      // before each round of window messages
void web_read_keys(char* keys);  // 256 bytes: 1 while held or tapped this round
void web_set_typing(int on);
int web_take_typed(char* out, int size);  // what was typed since the last call, as UTF-8
int web_read_pad();                       // the first pad's bits, held or tapped this round
int web_read_pad_kind();                  // its PadKind (platform.h), by its mapping and maker
// The key (a DirectInput scan code) and pad button that ask for a pause,
// besides the Pause key.
void web_set_pause_inputs(int keyCode, int padButton);

// js/touch.js: the touch controls over the picture.
void web_touch_start();
int web_read_touch();     // TouchControl bits: held, or tapped this round
int web_touch_offered();  // 1 on a device with touch
void web_touch_choices(int sizePercent, int leftHanded);
void web_touch_menu(int shown);  // a screen of rows to tap is up

// js/network.js: fetch. The glue writes the answer into `answer` (at most
// answerCap bytes), its size into *size and then the status into *status.
void web_net_start(int slot, const char* method, const char* url, const char* key, const char* body,
                   int bodySize, int deadlineMs, char* answer, int answerCap,
                   volatile int32_t* status, volatile int32_t* size);
void web_net_forget(int slot);  // aborts the slot's request; its answer is dropped
int web_page_origin(char* out, int size);
void web_keep_files();  // the kept folders to the browser's storage now

// js/mouse.js: the pointer over the canvas.
void web_mouse_start();
// x, y (picture pixels), inside, buttons, wheel steps, sideways steps
void web_read_mouse(int* values, int width, int height);
}

// graphics.cpp
void GraphicsInit();
void GraphicsEnd();
void ClearFrameDrawing();
void DrawMessageLog();  // over the finished frame, just before it is shown

// audio.cpp: never fails; without Web Audio the game runs silent.
void AudioInit();
void AudioEnd();

// input.cpp
void InputInit();
void InputEnd();

// mouse.cpp
void MouseInit();
