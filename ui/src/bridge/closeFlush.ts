// Work that must finish before the main window closes (pending saves).
// The native side calls window.__tolvekBeforeClose() and waits (bounded) for it to settle.
type Flush = () => Promise<unknown> | unknown;

const flushes = new Set<Flush>();

export function registerCloseFlush(fn: Flush): () => void {
  flushes.add(fn);
  return () => {
    flushes.delete(fn);
  };
}

export async function runCloseFlushes(): Promise<void> {
  await Promise.allSettled([...flushes].map(async (fn) => fn()));
}

declare global {
  interface Window {
    __tolvekBeforeClose?: () => Promise<void>;
  }
}

if (typeof window !== 'undefined') {
  window.__tolvekBeforeClose = runCloseFlushes;
}
