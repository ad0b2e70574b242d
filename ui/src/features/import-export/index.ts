export { isCurlCommand, parseCurlCommand, type ParsedCurl } from './curl';
