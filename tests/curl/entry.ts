// The page's modules a pasted cURL command goes through, bundled for node: the URL bar's paste step
// on the page's store, then the send routine with the page's composer.
export { parseCurlCommand } from '../../ui/src/features/import-export/curl';
export { pasteCurlIntoTab } from '../../ui/src/features/request-editor/pasteCurl';
export { createAppStore } from '../../ui/src/store/store';
export { newHttpRequest } from '../../ui/src/model/defaults';
export { openTabNew } from '../../ui/src/store/slices/tabsSlice';
export { storeSendDeps } from '../../ui/src/store/services';
export { sendPreparedRequest } from '../../ui/src/request/send/sendPreparedRequest';
export { pageComposer } from '../../ui/src/features/send/pageComposer';
export { platformRandom } from '../../ui/src/request/variables/random';
