import { useEffect } from 'react';
import { useAppSelector } from '../../store/hooks';
import type { Auth } from '../../model/types';
import { AuthEditor } from '../auth';
import { selectTabCollectionId, type VariableScopeValue } from '../variables';
import { selectAuth } from './selectors';
import { useTabActions } from './useTabActions';

export function AuthTab({ tabId, scope }: { tabId: string; scope: VariableScopeValue }) {
  const auth = useAppSelector((s) => selectAuth(s, tabId));
  const collectionId = useAppSelector((s) => selectTabCollectionId(s, tabId));
  const parentAuth = useAppSelector((s) => s.collections.collections.find((c) => c.id === collectionId)?.auth ?? null);
  const a = useTabActions(tabId);
  // A request without an auth type inside a collection that has one inherits it.
  useEffect(() => {
    if (!auth?.type && parentAuth) a.updateRequest({ auth: { ...(auth ?? {}), type: 'inherit' } });
  }, [auth, parentAuth, a]);
  return (
    <div className="re-tab-body">
      <AuthEditor auth={auth} onChange={(next: Auth) => a.updateRequest({ auth: next })} allowInherit parentAuth={parentAuth} scope={scope} tabId={tabId} />
    </div>
  );
}
