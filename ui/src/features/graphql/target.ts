// The endpoint of a GraphQL tab as it is really reached: the final URL (variables of every scope,
// vault references checked on the real host) and the enabled headers with the auth header.
import { collectionIdOfRequest, getStore, storeComposer } from '../../store';
import { resolveInheritedAuth } from '../../model/auth';
import { deepCopy } from '../../model/clone';
import type { Collection, Request, Variable } from '../../model/types';
import { createComposeContext } from '../../request/compose';

const enabledCollectionVariables = (c: Collection | null): Variable[] => (c?.variables ?? []).filter((v) => v.enabled !== false);

export interface EndpointTarget {
  url: string;
  headers: Record<string, string>;
}

/** Throws with the user's message when the URL cannot be built. */
export async function resolveTarget(tabId: string, overrideUrl?: string): Promise<EndpointTarget> {
  const state = getStore().getState();
  const tab = state.tabs.tabsById[tabId];
  if (!tab) throw new Error('Tab not found');
  const composer = await getStore().dispatch(storeComposer());
  const collectionId = collectionIdOfRequest(state.collections, tab.request.id);
  const collection = state.collections.collections.find((c) => c.id === collectionId) ?? null;
  let req: Request = deepCopy(tab.request);
  if (overrideUrl !== undefined) req.url = overrideUrl;
  if (req.auth?.type === 'inherit') req.auth = resolveInheritedAuth(req, collection);
  const environment = state.environments.environments.find((e) => e.id === state.environments.activeEnvironmentId) ?? null;
  const vars = enabledCollectionVariables(collection);
  if (composer.resolveKeychainReferences) req = await composer.resolveKeychainReferences(req);
  if (composer.resolveVaultReferences) {
    let target = req.url;
    try {
      target = String(await composer.buildRequestUrl(req, environment, vars, {}));
    } catch {
      /* reported below */
    }
    try {
      req = (await composer.resolveVaultReferences(req, target)).request;
    } catch {
      /* a vault failure leaves the references as written */
    }
  }
  if (composer.refreshBeforeSend) req = await composer.refreshBeforeSend(req);
  const url = String(await composer.buildRequestUrl(req, environment, vars, {}));
  const headers = { ...(await composer.buildRequestHeaders(req, environment, vars, {}, url)) };
  return { url, headers };
}

/** The final URL alone, or '' when it cannot be built (no URL, a bad one). */
export async function resolvedUrl(tabId: string, overrideUrl?: string): Promise<string> {
  const state = getStore().getState();
  const tab = state.tabs.tabsById[tabId];
  const raw = overrideUrl ?? tab?.request.url ?? '';
  if (!raw.trim()) return '';
  if (!tab) return '';
  const collectionId = collectionIdOfRequest(state.collections, tab.request.id);
  const collection = state.collections.collections.find((c) => c.id === collectionId) ?? null;
  const environment = state.environments.environments.find((e) => e.id === state.environments.activeEnvironmentId) ?? null;
  try {
    const composer = await getStore().dispatch(storeComposer());
    return String(await composer.buildRequestUrl({ ...tab.request, url: raw }, environment, enabledCollectionVariables(collection), {}));
  } catch {
    return '';
  }
}

/** A text with the tab's variables of every scope resolved (the SDL file's URL). */
export function resolveText(tabId: string, text: string): string {
  const state = getStore().getState();
  const tab = state.tabs.tabsById[tabId];
  const collectionId = tab ? collectionIdOfRequest(state.collections, tab.request.id) : undefined;
  const collection = state.collections.collections.find((c) => c.id === collectionId) ?? null;
  const environment = state.environments.environments.find((e) => e.id === state.environments.activeEnvironmentId) ?? null;
  return createComposeContext(environment, enabledCollectionVariables(collection), { globalVariables: state.environments.globalVariables }).resolve(text);
}
