import { useMemo } from 'react';
import { useAppSelector } from '../../../store/hooks';
import { selectActiveEnvironment, selectCollectionIndex } from '../../../store/selectors';
import type { RootState } from '../../../store/rootReducer';
import { buildLookups } from '../aids';
import { listAvailableVariables } from '../../../request/variables/resolver';
import type { VariableScopeValue } from './variableExtensions';

const noVars: never[] = [];

/** Collection id of the request shown in a tab (through folders of any depth), or null. */
export function selectTabCollectionId(s: RootState, tabId: string): string | null {
  const requestId = s.tabs.tabsById[tabId]?.request.id;
  if (!requestId) return null;
  return selectCollectionIndex(s).requestToCollection.get(requestId) ?? null;
}

/** The scopes the editing aids of a tab (or a collection page) look at, rebuilt when they change. */
export function useVariableScope(target: { tabId?: string; collectionId?: string | null }): VariableScopeValue {
  const collectionId = useAppSelector((s) => target.collectionId ?? (target.tabId ? selectTabCollectionId(s, target.tabId) : null));
  const collectionVariables = useAppSelector((s) => s.collections.collections.find((c) => c.id === collectionId)?.variables ?? noVars);
  const environment = useAppSelector(selectActiveEnvironment);
  const globals = useAppSelector((s) => s.environments.globalVariables);
  const vaultSecrets = useAppSelector((s) => s.vault.secrets);
  const vaultUnlocked = useAppSelector((s) => s.vault.isUnlocked);
  return useMemo(() => {
    const scope = { environment, collectionVariables, vaultSecrets };
    return {
      scope,
      lookups: buildLookups(scope),
      available: listAvailableVariables(environment, collectionVariables, globals),
      vaultUnlocked,
    };
  }, [environment, collectionVariables, vaultSecrets, vaultUnlocked, globals]);
}
