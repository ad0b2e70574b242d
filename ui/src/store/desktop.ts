// Typed access to the few bridge methods the store and persistence call. The bridge module installs
// `window.desktopAPI`; outside the application (and in unit tests) it may be missing.
export interface DesktopBridgeSubset {
  cancelRequest(requestId: string): Promise<{ ok?: boolean; canceled?: boolean; error?: string } | null>;
  keychainReadAll(): Promise<{ ok?: boolean; data?: Record<string, string> | null; error?: string }>;
  keychainSet(key: string, value: string): Promise<{ ok?: boolean; data?: unknown; error?: string }>;
}

export function desktopBridge(): Partial<DesktopBridgeSubset> | undefined {
  const w = (globalThis as { window?: { desktopAPI?: Partial<DesktopBridgeSubset> } }).window;
  return w?.desktopAPI;
}
