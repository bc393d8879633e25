// 24-bit BMP files for the browser test and the web benchmark.

// The 54-byte header of a `width` x `height` 24-bit BMP whose bottom-up BGR
// rows, each padded to 4 bytes, take `pixelBytes`.
export function bmpHeader(width, height, pixelBytes) {
  const header = Buffer.alloc(54);
  header.write('BM', 0, 'latin1');
  header.writeUInt32LE(54 + pixelBytes, 2);
  header.writeUInt32LE(54, 10);
  header.writeUInt32LE(40, 14);
  header.writeInt32LE(width, 18);
  header.writeInt32LE(height, 22);
  header.writeUInt16LE(1, 26);
  header.writeUInt16LE(24, 28);
  header.writeUInt32LE(pixelBytes, 34);
  return header;
}

// The whole file, with `pixels` as its rows.
export function bmpFile(width, height, pixels) {
  return Buffer.concat([bmpHeader(width, height, pixels.length), pixels]);
}
