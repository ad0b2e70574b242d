const KNOWN = new Set(['GET', 'POST', 'PUT', 'PATCH', 'DELETE', 'HEAD', 'OPTIONS', 'GRAPHQL']);

/** The text a badge shows for a method, so that names built around a badge say what it shows. */
export const methodText = (method: string | undefined): string => (method || 'GET').toUpperCase();

/** An HTTP method in its colour; unknown methods use the neutral one. */
export function MethodBadge({ method, small }: { method: string; small?: boolean }) {
  const m = methodText(method);
  const kind = KNOWN.has(m) ? m.toLowerCase() : 'other';
  return <span className={['method-badge', `method-${kind}`, small && 'method-badge-sm'].filter(Boolean).join(' ')}>{m}</span>;
}
