// The flash a whole update must leave: erased (0xFF) everywhere but where the
// five images belong. Written from the unit's memory map, not from the core's plan.
export const FLASH_SIZE = 0x400000;
export const IMAGE_PLACES = Object.freeze([
  { id: 142, address: 0x000000 },
  { id: 129, address: 0x023000 },
  { id: 139, address: 0x0a4000 },
  { id: 136, address: 0x0a5000 },
  { id: 133, address: 0x3fc000 },
]);

// `images` maps an id to its bytes.
export function expectedFlash(images) {
  const flash = new Uint8Array(FLASH_SIZE).fill(0xff);
  for (const { id, address } of IMAGE_PLACES) {
    const image = images.get(id);
    if (!image || image.length === 0) throw new Error(`image ${id} missing`);
    flash.set(image, address);
  }
  return flash;
}

// The first address where the two differ, or -1.
export function firstDifference(actual, expected) {
  if (actual.length !== expected.length) return Math.min(actual.length, expected.length);
  for (let i = 0; i < actual.length; ++i) if (actual[i] !== expected[i]) return i;
  return -1;
}

export function isErased(flash) {
  return flash.every((b) => b === 0xff);
}
