import type { Auth, Collection, Request } from './types';
import { deepCopy } from './clone';

/** The auth a send uses: "inherit" takes a deep copy of the collection's auth; folders are not consulted. */
export function resolveInheritedAuth(request: Request, collection: Collection | null | undefined): Auth {
  const own = request.auth ?? { type: 'none' };
  if (own.type !== 'inherit') return own;
  if (!collection?.auth) return { type: 'none' };
  return deepCopy(collection.auth);
}
