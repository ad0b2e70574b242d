// Entry of the composition benchmark bundle (built for node by ui_compose_bench.mjs).
export { composeRequest } from '../ui/src/request/compose/composeRequest';
export { resolveVariables } from '../ui/src/request/variables/resolver';
export { formatJson, compactJson, isJsonText } from '../ui/src/model/jsonTokens';
