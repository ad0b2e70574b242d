import type { Request } from './types';

export function requestMatchesSearch(request: Pick<Request, 'name' | 'url' | 'method'>, text: string): boolean {
  const needle = (text ?? '').trim().toLowerCase();
  if (!needle) return true;
  return [request.name, request.url, request.method].some((f) => (f ?? '').toLowerCase().includes(needle));
}
