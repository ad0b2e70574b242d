// Bytes as text: standard base64 in slices, so a large document never holds the page for long, and
// the binary string jsPDF's file store reads as it is.

// A timer, not a message to itself: in WebKit, slices that yielded by messages still held the
// page's frames back; a timer lets a frame in between.
export const yieldToLoop = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/** Bytes per step: a multiple of 3, so the pieces' base64 texts join without padding between them. */
const STEP = 3 * 8192;

export async function bytesToBase64(bytes: Uint8Array, sliceMs = 10): Promise<string> {
  const parts: string[] = [];
  let sliceStart = performance.now();
  for (let i = 0; i < bytes.length; i += STEP) {
    parts.push(btoa(String.fromCharCode(...bytes.subarray(i, Math.min(bytes.length, i + STEP)))));
    if (performance.now() - sliceStart > sliceMs) {
      await yieldToLoop();
      sliceStart = performance.now();
    }
  }
  return parts.join('');
}

/** One character per byte (what jsPDF takes for a font file without decoding it). */
export function bytesToBinary(bytes: Uint8Array): string {
  const parts: string[] = [];
  for (let i = 0; i < bytes.length; i += STEP) parts.push(String.fromCharCode(...bytes.subarray(i, Math.min(bytes.length, i + STEP))));
  return parts.join('');
}
