// The theme the page has applied to the root element, for the parts that colour themselves in
// script (the code editors). Kept outside React so that a switch re-renders nothing.

let applied: string | null = null;
const listeners = new Set<() => void>();

export function getAppliedTheme(): string | null {
  return applied;
}

export function setAppliedTheme(theme: string): void {
  if (applied === theme) return;
  applied = theme;
  for (const l of [...listeners]) l();
}

export function subscribeAppliedTheme(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}
