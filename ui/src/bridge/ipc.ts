// The window shell's page-side object, present only inside the application.
export interface ShellIpc {
  /**
   * Large argument and answer texts travel through the app scheme, small ones as script
   * messages; `via` overrides that choice (tests and benchmarks compare the two).
   */
  invoke(cmd: string, args: Record<string, unknown>, options?: { via?: 'message' | 'scheme' }): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): () => void;
  startDragging(): Promise<unknown>;
}

declare global {
  interface Window {
    __TOLVEK_IPC__?: ShellIpc;
  }
}

export function shellIpc(): ShellIpc | undefined {
  return typeof window === 'undefined' ? undefined : window.__TOLVEK_IPC__;
}

/** True exactly when the shell's page-side object is present. */
export function insideApplication(): boolean {
  return shellIpc() !== undefined;
}

const OUTSIDE = 'desktopAPI is only available inside the Tolvek application';

export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const ipc = shellIpc();
  if (!ipc) return Promise.reject(new Error(OUTSIDE));
  return ipc.invoke(cmd, args) as Promise<T>;
}

/**
 * Subscribes to a native event; returns the unsubscribe function at once. The
 * subscription completes asynchronously; unsubscribing before that removes it
 * as soon as it completes.
 */
export function listen<T = unknown>(event: string, handler: (payload: T) => void): () => void {
  let off: (() => void) | undefined;
  let cancelled = false;
  const subscribe = async () => {
    const ipc = shellIpc();
    if (!ipc) throw new Error(OUTSIDE);
    return ipc.listen(event, handler as (p: unknown) => void);
  };
  subscribe().then(
    (unlisten) => {
      if (cancelled) unlisten();
      else off = unlisten;
    },
    () => {
      /* outside the application: the handler is never called */
    },
  );
  return () => {
    cancelled = true;
    if (off) {
      const f = off;
      off = undefined;
      f();
    }
  };
}
