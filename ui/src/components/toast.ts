import { toast as sonner } from 'sonner';

// The one notice channel. Notices go to the toaster at the bottom right; listeners (tests, the
// console) see every notice too.

export type ToastKind = 'success' | 'error' | 'info';

export interface ToastEvent {
  id: number;
  kind: ToastKind;
  text: string;
  durationMs: number;
}

type Listener = (event: ToastEvent) => void;

const listeners = new Set<Listener>();
let nextId = 1;

const DEFAULT_MS: Record<ToastKind, number> = { success: 3000, error: 5000, info: 3000 };

function emit(kind: ToastKind, text: string, ms?: number): ToastEvent {
  const event: ToastEvent = { id: nextId++, kind, text, durationMs: ms ?? DEFAULT_MS[kind] };
  try {
    sonner[kind](text, { duration: event.durationMs });
  } catch (err) {
    console.error('toast failed:', err);
  }
  for (const l of [...listeners]) {
    try {
      l(event);
    } catch (err) {
      console.error('toast listener failed:', err);
    }
  }
  return event;
}

export const notify = {
  success: (text: string, ms?: number): void => void emit('success', text, ms),
  error: (text: string, ms?: number): void => void emit('error', text, ms),
  info: (text: string, ms?: number): void => void emit('info', text, ms),
};

/** Posts a notice and returns its record (for the callers that keep the id). */
export const postNotice = emit;

export function subscribeToasts(listener: Listener): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}
