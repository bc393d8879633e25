# Picture from t.png
# 4 bpp, msb first, rows byte-aligned, codes 15 14 13 12 11 10 9 8 7 6 5 4 3 2 1 0, no sizes
import framebuf

t_width = 7
t_height = 3
t_data = bytearray(
    b'\xfa\x50\xb6\x1f\xe9\x4f\xa5\x0f\xd8\x3e\x94\xff'
)
t_fb = framebuf.FrameBuffer(t_data, t_width, t_height, framebuf.GS4_HMSB, 8)
