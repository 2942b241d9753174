/* pcm_gateway: audio device gateway with a plain C interface.
 *
 * Every function returns a 32-bit int. Texts are NUL-terminated UTF-8 in buffers owned by the caller.
 * Error codes:
 *   ad_capture_start_exclusive: -1 no audio context, -2 cannot open in exclusive mode with the format,
 *     -3 the device's native rate or channel count differs, -4 ring or device start failed,
 *     -5 the selected capture device name matches no device.
 *   ad_playback_start_pcm16_stereo: -1 no audio context, -2 bad arguments, -3 enumeration or open failed,
 *     -4 the device cannot be started.
 *   Everything else: 0 or -1.
 */
#ifndef PCM_GATEWAY_H
#define PCM_GATEWAY_H

#include <stdint.h>

#if defined(_WIN32)
#  if defined(PCM_GATEWAY_BUILDING)
#    define PCM_GATEWAY_API __declspec(dllexport)
#  else
#    define PCM_GATEWAY_API __declspec(dllimport)
#  endif
#else
#  define PCM_GATEWAY_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Context and device catalogue */
PCM_GATEWAY_API int ad_init(void);
PCM_GATEWAY_API int ad_uninit(void);
PCM_GATEWAY_API int ad_get_input_devices(char* buf, int len);
PCM_GATEWAY_API int ad_get_output_devices(char* buf, int len);
PCM_GATEWAY_API int ad_get_default_input(char* out, int len);
PCM_GATEWAY_API int ad_get_default_output(char* out, int len);
PCM_GATEWAY_API int ad_set_input_device(const char* name);
PCM_GATEWAY_API int ad_set_output_device(const char* name);
PCM_GATEWAY_API int ad_get_selected_input(char* out);  /* out has room for 255 bytes */
PCM_GATEWAY_API int ad_get_selected_output(char* out); /* out has room for 255 bytes */
PCM_GATEWAY_API int ad_get_input_format(char* buf, int len);

/* Exclusive PCM16 capture into a two-second ring */
PCM_GATEWAY_API int ad_capture_start_exclusive(int sampleRate, int channels);
PCM_GATEWAY_API int ad_capture_read_pcm16(int16_t* buf, int maxFrames);
PCM_GATEWAY_API int ad_capture_dropped_blocks(void);
PCM_GATEWAY_API int ad_capture_stop(void);

/* Duplex pink-noise stream with left input, right input and reference rings */
PCM_GATEWAY_API int ad_duplex_start(int sampleRate, int periodFrames);
PCM_GATEWAY_API int ad_duplex_read_input(float* buf, int n);
PCM_GATEWAY_API int ad_duplex_read_input_right(float* buf, int n);
PCM_GATEWAY_API int ad_duplex_read_reference(float* buf, int n);
PCM_GATEWAY_API int ad_duplex_set_volume(float gain);
/* Samples of the rings overwritten before they were read, since the stream started (at most INT_MAX) */
PCM_GATEWAY_API int ad_duplex_lost_samples(void);
PCM_GATEWAY_API int ad_duplex_stop(void);

/* Looped playback of a caller-owned interleaved stereo PCM16 buffer */
PCM_GATEWAY_API int ad_playback_start_pcm16_stereo(const int16_t* pcm, int frames, int sampleRate, int periodFrames);
PCM_GATEWAY_API int ad_playback_set_volume(float gain);
PCM_GATEWAY_API int ad_playback_stop(void);
/* Periods the playback's output went without (its callback came too late), over every playback since the library
   was loaded (at most INT_MAX) */
PCM_GATEWAY_API int ad_playback_missed_periods(void);

#ifdef __cplusplus
}
#endif

#endif /* PCM_GATEWAY_H */
