# bash completion for qiravox-cli
_qiravox_cli_offer() {
    local cur=$1 word
    shift
    for word in "$@"; do
        [[ $word == "$cur"* ]] && COMPREPLY+=("$(printf '%q' "$word")")
    done
}

_qiravox_cli() {
    local cur prev
    COMPREPLY=()
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    case $prev in
        --provider)
            _qiravox_cli_offer "$cur" baidu tencent aliyun doubao 百度云 腾讯云 阿里云 豆包语音
            return ;;
        --language)
            _qiravox_cli_offer "$cur" auto zh en ja ko fr de ru es 自动 '中文(zh)' '英文(en)' \
                '日文(ja)' '韩文(ko)' '法语(fr)' '德语(de)' '俄语(ru)' '西语(es)'
            return ;;
        --format)
            _qiravox_cli_offer "$cur" txt txt-timed srt xlsx vtt ass json \
                'TXT(带时间轴)' 'TXT(不带时间轴)' SRT EXCEL VTT ASS JSON
            return ;;
        --max-chars)
            _qiravox_cli_offer "$cur" 0 16 20 25 30 42
            return ;;
        --parallel)
            _qiravox_cli_offer "$cur" 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16
            return ;;
        --upload)
            _qiravox_cli_offer "$cur" compressed wav
            return ;;
        --shard)
            return ;;
        --out-dir | --shard-root)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -d -- "$cur")
            return ;;
        --txt)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -X '!*.[Tt][Xx][Tt]' -- "$cur"; compgen -d -- "$cur")
            return ;;
        --from-list | --hotwords)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            return ;;
        --config)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -X '!*.json' -- "$cur"; compgen -d -- "$cur")
            return ;;
        --model | --custom-model)
            return ;;
    esac
    if [[ $cur == -* ]]; then
        _qiravox_cli_offer "$cur" --provider --model --custom-model --language --format \
            --max-chars --strip-punct --no-strip-punct --out-dir --txt --speakers --hotwords --config \
            --parallel --upload --skip-existing --quiet --json --recursive --from-list --shard \
            --shard-root --help
        return
    fi
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -X '!*.@(mp3|wav|m4a|aac|flac|mp4|mkv|mov|avi|wmv|webm|MP3|WAV|M4A|AAC|FLAC|MP4|MKV|MOV|AVI|WMV|WEBM)' -- "$cur"; compgen -d -- "$cur")
}
complete -F _qiravox_cli qiravox-cli
