// How far apart two pictures (binary PPM, as startwatch saves them) are: the
// share of pixels that differ.
//
//   node picture-difference.mjs <a.ppm> <b.ppm>
import { readFileSync } from "node:fs";

function readPpm(file) {
  const bytes = readFileSync(file);
  const header = bytes.toString("latin1", 0, 64).match(/^P6\s+(\d+)\s+(\d+)\s+255\s/);
  if (!header) throw new Error(`${file} is not a binary PPM`);
  return { width: +header[1], height: +header[2], pixels: bytes.subarray(header[0].length) };
}

const [a, b] = process.argv.slice(2).map(readPpm);
if (a.width !== b.width || a.height !== b.height) {
  console.log(`final pictures differ in size: ${a.width}×${a.height} and ${b.width}×${b.height}`);
} else {
  let differing = 0;
  for (let i = 0; i < a.pixels.length; i += 3) {
    if (a.pixels[i] !== b.pixels[i] || a.pixels[i + 1] !== b.pixels[i + 1] || a.pixels[i + 2] !== b.pixels[i + 2]) {
      ++differing;
    }
  }
  const total = a.width * a.height;
  console.log(`final pictures (${a.width}×${a.height}): ${differing} of ${total} pixels differ ` +
              `(${((100 * differing) / total).toFixed(2)} %)`);
}
