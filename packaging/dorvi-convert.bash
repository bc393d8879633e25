# bash completion for dorvi-convert                       -*- shell-script -*-
# Installed as share/bash-completion/completions/dorvi-convert, where
# bash-completion loads it on first use; it uses bash-completion's helpers.

# Every option of `dorvi-convert --help' (a test holds the two together).
_dorvi_convert_options='-o --output -d --output-dir -t --thresholds -b --bmp
    -e --entry -l --list -p --print --decode -j --jobs --dither --invert
    --auto-thresholds --level --contrast --greys --linear --snap --frame --canvas --fit --place --offset --background --rotate --flip
    --bit-order --codes --levels --bpp --planes --row-align --scan --size-bytes
    --preset --ctype --name --format --lvgl -h --help -V --version'

# The presets of `dorvi-convert --preset list' (a test holds the two together).
_dorvi_convert_presets='epd-2bit gxepd2-4g epd-4gray-planes epd-4gray-planes-ssd1677 ssd1327 ssd1327-gfx ssd1322 uc1610 ssd1306 png-2bit'

# A filter pattern for _filedir that matches the given suffixes in any mix of
# case (_filedir itself adds only the all-capitals form): "bmp" gives
# "@([bB][mM][pP])".
_dorvi_convert_suffixes()
{
    local suffix pattern='' i c
    for suffix in "$@"; do
        pattern+=${pattern:+|}
        for ((i = 0; i < ${#suffix}; i++)); do
            c=${suffix:i:1}
            pattern+="[${c,}${c^}]"
        done
    done
    printf '@(%s)' "$pattern"
}

_dorvi_convert()
{
    local cur prev words cword split
    _init_completion -s || return

    case $prev in
        -o | --output | --decode)
            _filedir "$(_dorvi_convert_suffixes inc)"
            return
            ;;
        -b | --bmp)
            _filedir "$(_dorvi_convert_suffixes bmp)"
            return
            ;;
        -d | --output-dir)
            _filedir -d
            return
            ;;
        --dither)
            mapfile -t COMPREPLY < <(compgen -W 'none floyd-steinberg atkinson bayer4 bayer8' -- "$cur")
            return
            ;;
        --bit-order)
            mapfile -t COMPREPLY < <(compgen -W 'lsb msb' -- "$cur")
            return
            ;;
        --format)
            mapfile -t COMPREPLY < <(compgen -W 'c bin png xbm micropython lvgl' -- "$cur")
            return
            ;;
        --bpp)
            mapfile -t COMPREPLY < <(compgen -W '1 2 4 8' -- "$cur")
            return
            ;;
        --levels)
            mapfile -t COMPREPLY < <(compgen -W '2 4 16' -- "$cur")
            return
            ;;
        --planes)
            mapfile -t COMPREPLY < <(compgen -W '1 2' -- "$cur")
            return
            ;;
        --size-bytes)
            mapfile -t COMPREPLY < <(compgen -W '0 1 2' -- "$cur")
            return
            ;;
        --row-align)
            mapfile -t COMPREPLY < <(compgen -W '1 8 16 32' -- "$cur")
            return
            ;;
        --scan)
            mapfile -t COMPREPLY < <(compgen -W 'rows columns pages' -- "$cur")
            return
            ;;
        --preset)
            mapfile -t COMPREPLY < <(compgen -W "list $_dorvi_convert_presets" -- "$cur")
            return
            ;;
        --ctype)
            # Examples with blanks, quoted so that each stays one argument.
            local type
            for type in 'const unsigned char' 'const uint8_t' 'static const uint8_t' 'const uint8_t PROGMEM'; do
                [[ $type == "$cur"* ]] && COMPREPLY+=("$(printf '%q' "$type")")
            done
            return
            ;;
        --frame)
            mapfile -t COMPREPLY < <(compgen -W '128x160' -- "$cur")
            return
            ;;
        --canvas)
            mapfile -t COMPREPLY < <(compgen -W 'none' -- "$cur")
            return
            ;;
        --fit)
            mapfile -t COMPREPLY < <(compgen -W 'shrink contain cover stretch none' -- "$cur")
            return
            ;;
        --place)
            mapfile -t COMPREPLY < <(compgen -W 'center top-left top top-right left right bottom-left bottom bottom-right' -- "$cur")
            return
            ;;
        --background)
            mapfile -t COMPREPLY < <(compgen -W 'white light dark black' -- "$cur")
            return
            ;;
        --rotate)
            mapfile -t COMPREPLY < <(compgen -W '90 180 270' -- "$cur")
            return
            ;;
        --flip)
            mapfile -t COMPREPLY < <(compgen -W 'h v' -- "$cur")
            return
            ;;
        -t | --thresholds | -e | --entry | -j | --jobs | --name | --codes | --offset | --level | --contrast | \
            --greys | --snap)
            # A number, a list of them or a free name: nothing to offer.
            return
            ;;
    esac
    $split && return

    # After "--" every word is an input, also one that starts with "-".
    local i options_ended=false
    for ((i = 1; i < cword; i++)); do
        [[ ${words[i]} == -- ]] && options_ended=true
    done

    if [[ $cur == -* ]] && ! $options_ended; then
        mapfile -t COMPREPLY < <(compgen -W "$_dorvi_convert_options" -- "$cur")
        return
    fi
    _filedir "$(_dorvi_convert_suffixes bmp dib jpg jpeg jpe jfif png tif tiff gif webp ico)"
} &&
    complete -F _dorvi_convert dorvi-convert

# ex: filetype=sh
