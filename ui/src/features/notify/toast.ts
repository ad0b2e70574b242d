// Minimal notice channel: features post notices here; the shell renders them bottom right.
export type ToastKind = 'success' | 'error';

export interface ToastEvent {
  id: number;
  kind: ToastKind;
  text: string;
  /** Successes show for 3 s, errors for 5 s. */
  durationMs: number;
}

type Listener = (event: ToastEvent) => void;

const listeners = new Set<Listener>();
let nextId = 1;

function emit(kind: ToastKind, text: string): ToastEvent {
  const event: ToastEvent = { id: nextId++, kind, text, durationMs: kind === 'error' ? 5000 : 3000 };
  for (const l of [...listeners]) {
    try {
      l(event);
    } catch (err) {
      console.error('toast listener failed:', err);
    }
  }
  return event;
}

export const toast = {
  success: (text: string) => emit('success', text),
  error: (text: string) => emit('error', text),
};

export function subscribeToasts(listener: Listener): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}
