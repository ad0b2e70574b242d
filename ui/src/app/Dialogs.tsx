import { Suspense, useCallback } from 'react';
import { useAppSelector, closeModal, getStore, openTab } from '../store';
import { setShell, useShell } from '../store/shell';
import type { Collection, Request } from '../model/types';
import { ErrorBoundary } from './ErrorBoundary';
import { AboutModal, CookieManagerModal, GlobalSearch, ImportModal, SettingsModal, UpdateModal } from './lazyScreens';
import { showTabs } from './actions';
import { WEBSITE_URL } from './links';

/** The dialogs; each module is fetched the first time its dialog opens. */
export function Dialogs() {
  const settingsOpen = useAppSelector((s) => s.modals.isSettingsModalOpen);
  const importOpen = useAppSelector((s) => s.modals.isImportModalOpen);
  const cookiesOpen = useAppSelector((s) => s.modals.isCookiesModalOpen);
  const searchOpen = useShell((s) => s.searchOpen);
  const aboutOpen = useShell((s) => s.aboutOpen);
  const updateOpen = useShell((s) => s.updateOpen);

  const closeSearch = useCallback(() => setShell({ searchOpen: false }), []);
  const openRequest = useCallback((r: Request) => {
    getStore().dispatch(openTab(r));
    showTabs();
  }, []);
  const openCollection = useCallback((_c: Collection) => {}, []);
  const close = (name: string) => () => getStore().dispatch(closeModal(name));

  return (
    <>
      {settingsOpen && (
        <ErrorBoundary area="Settings" onClose={close('settings')}>
          <Suspense fallback={null}>
            <SettingsModal />
          </Suspense>
        </ErrorBoundary>
      )}
      {importOpen && (
        <ErrorBoundary area="Import" onClose={close('import')}>
          <Suspense fallback={null}>
            <ImportModal onClose={close('import')} />
          </Suspense>
        </ErrorBoundary>
      )}
      {cookiesOpen && (
        <ErrorBoundary area="Cookies" onClose={close('cookies')}>
          <Suspense fallback={null}>
            <CookieManagerModal />
          </Suspense>
        </ErrorBoundary>
      )}
      {searchOpen && (
        <ErrorBoundary area="Global search" onClose={closeSearch}>
          <Suspense fallback={null}>
            <GlobalSearch onClose={closeSearch} onOpenRequest={openRequest} onOpenCollection={openCollection} />
          </Suspense>
        </ErrorBoundary>
      )}
      {aboutOpen && (
        <ErrorBoundary area="About" onClose={() => setShell({ aboutOpen: false })}>
          <Suspense fallback={null}>
            <AboutModal onClose={() => setShell({ aboutOpen: false })} websiteUrl={WEBSITE_URL} />
          </Suspense>
        </ErrorBoundary>
      )}
      {updateOpen && (
        <ErrorBoundary area="Software update" onClose={() => setShell({ updateOpen: false })}>
          <Suspense fallback={null}>
            <UpdateModal onClose={() => setShell({ updateOpen: false })} />
          </Suspense>
        </ErrorBoundary>
      )}
    </>
  );
}
