# Picture from t.png
# 1 bpp, lsb first, pages of vertical bytes, codes W1 B0
import framebuf

t_width = 11
t_height = 3
t_data = bytearray(
    b'\xfd\xfa\xfd\xfa\xfd\xfa\xfd\xfa\xfd\xfa\xfd'
)
t_fb = framebuf.FrameBuffer(t_data, t_width, t_height, framebuf.MONO_VLSB, 11)
