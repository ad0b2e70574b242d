// Key texts shown beside menu entries (labels only; the shell handles the keys themselves).

export function onMac(): boolean {
  if (typeof navigator === 'undefined') return false;
  const platform = (navigator as Navigator & { userAgentData?: { platform?: string } }).userAgentData?.platform || navigator.platform || '';
  return /mac/i.test(platform) || /Mac|iPod|iPhone|iPad/.test(navigator.userAgent);
}

export const closeTabKeys = (): string => (onMac() ? '⌘ W' : 'Ctrl W');
export const closeAllKeys = (): string => (onMac() ? '⌘ ⇧ W' : 'Ctrl Shift W');
