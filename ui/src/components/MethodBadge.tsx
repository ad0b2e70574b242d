const KNOWN = new Set(['GET', 'POST', 'PUT', 'PATCH', 'DELETE', 'HEAD', 'OPTIONS', 'GRAPHQL']);

/** An HTTP method in its colour; unknown methods use the neutral one. */
export function MethodBadge({ method, small }: { method: string; small?: boolean }) {
  const m = (method || 'GET').toUpperCase();
  const kind = KNOWN.has(m) ? m.toLowerCase() : 'other';
  return <span className={['method-badge', `method-${kind}`, small && 'method-badge-sm'].filter(Boolean).join(' ')}>{m}</span>;
}
